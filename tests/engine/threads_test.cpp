/*
 * Checks logging from several threads and the way work and its results get back to the main
 * thread. Posted jobs and the completion callbacks of pool work sit in the main-thread queue until
 * a Player frame or a direct Drain runs them. The queue tests therefore first join their threads
 * or call WaitIdle, so that the queue is filled, and then drain it and compare. Callbacks run by
 * the drain can use plain locals, while flags that threads poll or count in together are atomic.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/log.h"
#include "engine/main_thread_queue.h"
#include "engine/player.h"
#include "engine/worker_pool.h"
#include "engine_fixture.h"

namespace orv::test {
namespace {

using engine::MainThreadQueue;
using engine::Player;
using engine::WorkerPool;
using engine::WorkResult;
using ::testing::ElementsAre;

class ThreadsTest : public EngineTest {};

class FailingSink final : public engine::LogSink {
 public:
  void Write(engine::LogLevel, std::string_view) override { throw std::runtime_error("the disk is full"); }
};

TEST_F(ThreadsTest, WorkersLoggingThroughAFailingSinkHaveEveryFailureCounted) {
  constexpr int kThreads = 4, kPerThread = 200;
  LogCapture capture;
  auto failing = std::make_shared<FailingSink>();
  engine::Log::AddSink(failing);
  // The counter may already stand above zero, so only the difference is compared: 4 × 200 = 800
  // new failures.
  const std::uint64_t before = engine::Log::SinkFailures();
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([] {
      for (int i = 0; i < kPerThread; ++i) engine::Log::Warning("from a worker");
    });
  for (auto& w : workers) w.join();
  engine::Log::RemoveSink(failing);
  EXPECT_EQ(engine::Log::SinkFailures() - before, std::uint64_t{kThreads * kPerThread});
  // The capturing sink must still get all 800 warnings, although the sink beside it throws on each
  // one.
  EXPECT_EQ(capture.Warnings().size(), std::size_t{kThreads * kPerThread});
}

TEST_F(ThreadsTest, WorkPostedFromManyThreadsRunsOnTheMainThreadInOneDrain) {
  constexpr int kThreads = 8, kPerThread = 250;
  std::vector<std::thread> threads;
  std::atomic<int> off_main{0};
  int ran = 0;  // touched by the main thread only
  bool all_on_main = true;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      if (!MainThreadQueue::IsMainThread()) ++off_main;
      // The jobs outlive this thread, but their references lead to the test's own locals, which
      // are still there at the drain.
      for (int i = 0; i < kPerThread; ++i)
        MainThreadQueue::Post([&] {
          all_on_main = all_on_main && MainThreadQueue::IsMainThread();
          ++ran;
        });
    });
  }
  // With every thread joined, all 8 × 250 = 2000 jobs are queued before the frame starts, so a
  // single frame has to run them all.
  for (auto& t : threads) t.join();
  EXPECT_EQ(off_main, kThreads);
  EXPECT_EQ(ran, 0) << "nothing runs before the drain";
  Player().RunFrame();
  EXPECT_EQ(ran, kThreads * kPerThread);
  EXPECT_TRUE(all_on_main);
}

TEST_F(ThreadsTest, WorkPostedDuringTheDrainWaitsForTheNextFrame) {
  LogCapture log;
  std::vector<std::string> order;
  MainThreadQueue::Post([&] {
    order.push_back("first");
    // Posted while the queue is being drained, so it belongs to the next frame. A job that keeps
    // reposting itself thus cannot hold one frame forever.
    MainThreadQueue::Post([&] { order.push_back("reposted"); });
  });
  // The exception must end this job alone: the one queued behind it still runs, and the message is
  // logged with the suffix "(main-thread work)".
  MainThreadQueue::Post([] { throw std::runtime_error("job failed"); });
  MainThreadQueue::Post([&] { order.push_back("after the failure"); });
  Player player;
  player.RunFrame();
  EXPECT_THAT(order, ElementsAre("first", "after the failure"));
  EXPECT_THAT(log.Errors(), ElementsAre("job failed (main-thread work)"));
  player.RunFrame();
  EXPECT_THAT(order, ElementsAre("first", "after the failure", "reposted"));
}

TEST_F(ThreadsTest, PoolRunsWorkOffTheMainThreadAndHandsResultsBack) {
  WorkerPool pool(2);
  std::vector<WorkResult<int>> results;
  // Starts as true so that work which never ran would fail the check below. The worker's write is
  // read only after WaitIdle.
  bool work_on_main = true;
  pool.Run(
      [&] {
        work_on_main = MainThreadQueue::IsMainThread();
        return 42;
      },
      [&](WorkResult<int> r) { results.push_back(std::move(r)); });
  pool.Run([]() -> int { throw std::runtime_error("no answer"); },
           [&](WorkResult<int> r) { results.push_back(std::move(r)); });
  pool.WaitIdle();
  EXPECT_TRUE(results.empty()) << "results wait for the main thread";
  MainThreadQueue::Drain();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_FALSE(work_on_main);
  // The pool has two threads, so either result may arrive first.
  auto& answer = results[0].ok() ? results[0] : results[1];
  auto& failure = results[0].ok() ? results[1] : results[0];
  EXPECT_EQ(*answer.value, 42);
  EXPECT_FALSE(answer.cancelled);
  EXPECT_FALSE(failure.ok());
  EXPECT_EQ(failure.ErrorMessage(), "no answer");
}

TEST_F(ThreadsTest, StopRequestsReachTheWorkAndItsResult) {
  // One thread makes the order certain: the second work cannot start while the first is still
  // spinning.
  WorkerPool pool(1);
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  std::vector<std::string> seen;
  // The first work holds the only thread until released; the second waits behind it.
  auto running = pool.Run(
      [&](std::stop_token token) {
        started = true;
        while (!release && !token.stop_requested()) std::this_thread::yield();
        // Work that notices the stop still returns a value, so its result has both a value and the
        // cancelled flag.
        return token.stop_requested() ? std::string("stopped early") : std::string("ran out");
      },
      [&](WorkResult<std::string> r) { seen.push_back(*r.value + (r.cancelled ? " (cancelled)" : "")); });
  auto queued = pool.Run([&] { seen.push_back("must not run"); },
                         [&](WorkResult<engine::WorkVoid> r) {
                           seen.push_back(r.value ? "ran" : r.cancelled ? "skipped (cancelled)" : "?");
                         });
  while (!started) std::this_thread::yield();
  // The queued work is stopped first. In the other order the freed thread could pick it up before
  // its own stop request arrived. Waiting for `started` likewise makes sure the first work is
  // stopped while running, not while queued.
  queued.RequestStop();
  running.RequestStop();
  pool.WaitIdle();
  MainThreadQueue::Drain();
  EXPECT_THAT(seen, ElementsAre("stopped early (cancelled)", "skipped (cancelled)"));
}

TEST_F(ThreadsTest, PoolDestructionStopsWorkAndStillDeliversEveryResult) {
  // Declared outside the block because the callbacks run in the drain, after the pool is gone.
  int delivered = 0, cancelled = 0;
  {
    WorkerPool pool(1);
    // Each work spins until a stop is requested, and only the pool's destruction requests one. One
    // work can be running by then and the others are still queued, yet all five must report as
    // cancelled.
    for (int i = 0; i < 5; ++i)
      pool.Run(
          [](std::stop_token token) {
            while (!token.stop_requested()) std::this_thread::yield();
          },
          [&](WorkResult<engine::WorkVoid> r) {
            ++delivered;
            cancelled += r.cancelled;
          });
  }
  MainThreadQueue::Drain();
  EXPECT_EQ(delivered, 5);
  EXPECT_EQ(cancelled, 5);
}

TEST_F(ThreadsTest, SequenceAwaitsWorkerResult) {
  WorkerPool pool(2);
  auto journal = MakeJournal();
  // The component gets a journal of its own, so nothing it records can mix with the entries
  // compared below.
  auto owner = engine::GameObject::Create("owner")->AddComponent<Recorder>(MakeJournal(), "owner");
  // A coroutine reaches its captures through the lambda object, so the lambda is kept in a named
  // local that outlives the sequence.
  auto seq = [&]() -> engine::Sequence {
    auto r = co_await pool.Await([] { return std::string("hashed"); });
    journal->push_back(*r.value + "@" + std::to_string(engine::Time::frameCount()));
  };
  owner->StartSequence(seq());
  // Makes sure the result is already queued when frame 1 begins. Without it the sequence might
  // resume in a later frame than 2.
  pool.WaitIdle();
  Player player;
  player.RunFrame();  // the result reaches the main thread at the end of frame 1
  EXPECT_TRUE(journal->empty());
  player.RunFrame();
  EXPECT_THAT(*journal, ElementsAre("hashed@2"));
}

}  // namespace
}  // namespace orv::test
