/*
 * Runs coroutine tasks against a real player and checks when they resume, on which thread, and how
 * they end. A task does nothing until Start or Detach, then runs to its first wait; after that the
 * frames run by the player carry it on, so a test alternates between running frames and looking at
 * the task. Values, exceptions and cancellation travel from an awaited task to the awaiting one,
 * and finally out through Result. The last tests check what stays behind when a task is destroyed,
 * detached or cut off by an engine reset.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "engine/async.h"
#include "engine/engine_reset.h"
#include "engine/main_thread_queue.h"
#include "engine/player.h"
#include "engine/time.h"
#include "engine_fixture.h"
#include "frame_loop.h"

namespace orv::test {
namespace {

using engine::Task;

class AsyncTest : public EngineTest {
 protected:
  engine::Player player;
  // Work on a pool thread takes an unknown number of frames, so tests wait on a condition with a
  // ten second limit rather than on a frame count.
  bool RunUntil(const std::function<bool()>& done) { return RunFramesUntil(player, done, std::chrono::seconds(10)); }
};

// The inner task is moved into this coroutine's own frame, so destroying the outer task also
// destroys the inner one, even in the middle of a wait.
Task<int> Twice(Task<int> inner) { co_return 2 * (co_await std::move(inner)); }
Task<int> Immediate(int v) { co_return v; }
// The log is held by pointer across waits and must outlive the task. Each entry is written after
// the wait, so it names the frame that resumed the task.
Task<int> AfterFrames(int frames, std::vector<std::string>* log) {
  for (int i = 0; i < frames; ++i) {
    co_await engine::NextFrameAsync();
    log->push_back("frame " + std::to_string(engine::Time::frameCount()));
  }
  co_return frames;
}

TEST_F(AsyncTest, ATaskRunsUpToItsFirstWaitWhenStartedAndHandsItsValueToTheAwaitingOne) {
  std::vector<std::string> log;
  Task<int> lazy = Twice(AfterFrames(2, &log));
  // This uses up frame 1 with the task not started, which is why the two waits end in frames 2 and
  // 3. AfterFrames then returns 2 and Twice makes it 4.
  player.RunFrame();
  EXPECT_TRUE(log.empty()) << "nothing runs before Start";
  lazy.Start();
  EXPECT_TRUE(lazy.IsStarted());
  EXPECT_FALSE(lazy.IsDone());
  ASSERT_TRUE(RunUntil([&] { return lazy.IsDone(); }));
  EXPECT_EQ(lazy.Result(), 4);
  EXPECT_THAT(log, ::testing::ElementsAre("frame 2", "frame 3"));

  Task<int> done = Twice(Immediate(21));
  done.Start();
  EXPECT_TRUE(done.IsDone()) << "a task that never waits ends inside Start";
  EXPECT_EQ(done.Result(), 42);
}

TEST_F(AsyncTest, AnExceptionEndsTheTaskAndReachesWhoeverAwaitsIt) {
  auto failing = []() -> Task<int> {
    // Waiting first makes the throw happen while a frame resumes the task, not inside Start.
    co_await engine::NextFrameAsync();
    throw std::runtime_error("broken");
  };
  // A coroutine lambda reaches its captures through the lambda object, so the object must live as
  // long as the task. Here both are locals of the test.
  auto outer = [&]() -> Task<std::string> {
    try {
      co_await failing();
    } catch (const std::exception& e) {
      co_return std::string("caught ") + e.what();
    }
    co_return std::string("not caught");
  };
  Task<std::string> task = outer();
  task.Start();
  ASSERT_TRUE(RunUntil([&] { return task.IsDone(); }));
  EXPECT_EQ(task.Result(), "caught broken");
}

TEST_F(AsyncTest, DelayCountsScaledFrameTimeAndEndsEarlyWithoutErrorWhenCancelled) {
  std::stop_source source;
  int framesWaited = -1;
  bool elapsed = false;
  auto wait = [&](float seconds) -> Task<void> {
    // The start frame is read when the task starts, not when it is created, so the difference
    // counts just the frames spent in the delay.
    const int start = engine::Time::frameCount();
    elapsed = co_await engine::Delay(seconds, source.get_token());
    framesWaited = engine::Time::frameCount() - start;
  };
  Task<void> full = wait(0.5f);
  full.Start();
  ASSERT_TRUE(RunUntil([&] { return full.IsDone(); }));
  EXPECT_TRUE(elapsed);
  EXPECT_EQ(framesWaited, 30) << "0.5 s at 60 frames a second";

  // At half scale each frame adds 1/120 s of scaled time, so 0.5 s takes 60 frames. The scale goes
  // back to 1 before the next case.
  engine::Time::SetTimeScale(0.5f);
  Task<void> slow = wait(0.5f);
  slow.Start();
  ASSERT_TRUE(RunUntil([&] { return slow.IsDone(); }));
  EXPECT_EQ(framesWaited, 60) << "half the time scale, twice the frames";
  engine::Time::SetTimeScale(1.0f);

  Task<void> cancelled = wait(100.0f);
  cancelled.Start();
  player.RunFrames(3);
  // The request alone does not resume the task; the next frame does, so the count is 3 + 1 = 4.
  // The earlier waits left elapsed true, so false must come from this delay.
  source.request_stop();
  player.RunFrame();
  EXPECT_TRUE(cancelled.IsDone());
  EXPECT_FALSE(cancelled.IsFaulted());
  EXPECT_FALSE(elapsed);
  EXPECT_EQ(framesWaited, 4);
}

// Unlike Delay, which reports cancellation through its bool, this wait throws. The coroutine does
// not catch it, so the task stores the error and Result throws it again.
TEST_F(AsyncTest, WaitUntilEndsWithACancellationErrorWhenTheTokenFires) {
  std::stop_source source;
  auto wait = [&]() -> Task<void> { co_await engine::WaitUntilAsync([] { return false; }, source.get_token()); };
  Task<void> task = wait();
  task.Start();
  player.RunFrames(2);
  source.request_stop();
  player.RunFrame();
  ASSERT_TRUE(task.IsDone());
  EXPECT_THROW(task.Result(), engine::OperationCanceledError);
}

TEST_F(AsyncTest, WorkGoesToAPoolThreadAndTheTaskGoesOnOnTheMainThread) {
  const auto main = std::this_thread::get_id();
  std::thread::id worker, after;
  auto run = [&]() -> Task<int> {
    int v = co_await engine::OnWorker([&] {
      worker = std::this_thread::get_id();
      return 7;
    });
    after = std::this_thread::get_id();
    try {
      co_await engine::OnWorker([]() -> int { throw std::runtime_error("work failed"); });
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "work failed");
      // Reached only if the exception crossed back from the pool thread: 7 from the first work
      // item times 6 gives the 42 checked below.
      v *= 6;
    }
    co_return v;
  };
  Task<int> task = run();
  task.Start();
  ASSERT_TRUE(RunUntil([&] { return task.IsDone(); }));
  EXPECT_EQ(task.Result(), 42);
  EXPECT_NE(worker, main);
  EXPECT_EQ(after, main);
}

// Here the body itself runs on the pool between the two switches, whereas OnWorker sends out a
// function and keeps the coroutine on the main thread.
TEST_F(AsyncTest, SwitchingMovesTheCoroutineItselfAndBack) {
  const auto main = std::this_thread::get_id();
  std::thread::id onPool, back;
  auto run = [&]() -> Task<void> {
    co_await engine::SwitchToWorkerPool{};
    onPool = std::this_thread::get_id();
    co_await engine::SwitchToMainThread{};
    back = std::this_thread::get_id();
  };
  Task<void> task = run();
  task.Start();
  ASSERT_TRUE(RunUntil([&] { return task.IsDone(); }));
  EXPECT_NE(onPool, main);
  EXPECT_EQ(back, main);
}

TEST_F(AsyncTest, ADestroyedTaskLeavesNoWaitBehindAndDropsItsWorkersResult) {
  // Declared outside the block because the pool thread goes on reading it after both tasks are
  // gone.
  std::atomic<bool> release{false};
  bool resumed = false;
  {
    auto run = [&]() -> Task<void> {
      co_await engine::OnWorker([&] {
        while (!release) std::this_thread::yield();
      });
      resumed = true;
    };
    Task<void> onWorker = run();
    onWorker.Start();
    auto wait = []() -> Task<void> { co_await engine::Delay(10.0f); };
    Task<void> delayed = wait();
    delayed.Start();
    // The delay counts as an armed waiter and the pending pool work does not, hence 1 with two
    // tasks suspended.
    EXPECT_EQ(engine::detail::ArmedWaiterCount(), 1u);
  }
  EXPECT_EQ(engine::detail::ArmedWaiterCount(), 0u);
  release = true;
  // Waiting for the pool first means the work has finished before the two frames run, so a result
  // wrongly kept for the dead coroutine would have its chance to resume it.
  engine::WorkerPool::Default().WaitIdle();
  player.RunFrames(2);
  EXPECT_FALSE(resumed);
}

TEST_F(AsyncTest, DetachedTasksAreFreedWhenTheyEndOrWhenTheEngineIsReset) {
  LogCapture log;
  int ended = 0;
  auto run = [&](int frames, bool fail) -> Task<void> {
    for (int i = 0; i < frames; ++i) co_await engine::NextFrameAsync();
    if (fail) throw std::runtime_error("detached failure");
    ++ended;
  };
  // With no frames to wait for, the task ends inside Detach and is never left in the count.
  engine::Detach(run(0, false));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(engine::detail::DetachedTaskCount(), 0u);
  engine::Detach(run(2, true));
  engine::Detach(run(1000, false));
  EXPECT_EQ(engine::detail::DetachedTaskCount(), 2u);
  // Three frames are enough for the task that fails after two. Nobody awaits it, so its exception
  // goes to the error log, while the 1000 frame task stays until the reset.
  player.RunFrames(3);
  EXPECT_EQ(engine::detail::DetachedTaskCount(), 1u);
  EXPECT_THAT(log.Errors(), ::testing::ElementsAre("detached failure (detached task)"));
  engine::ResetEngine();
  EXPECT_EQ(engine::detail::DetachedTaskCount(), 0u);
  EXPECT_EQ(engine::detail::ArmedWaiterCount(), 0u);
}

}  // namespace
}  // namespace orv::test
