/*
 * Checks the invariant macros in both kinds of build, chosen by ORV_DEBUG_CHECKS: with checks on,
 * a broken invariant ends the process, otherwise ORV_CHECKED returns false and the caller goes on.
 * The second test applies this to draining the main-thread queue from another thread.
 */
#include "engine/debug_check.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/engine_reset.h"
#include "engine/main_thread_queue.h"
#include "test_support.h"

namespace {

// The macro puts the source text of its condition in the message, so the death test below depends
// on this parameter's name.
bool Checked(bool condition) { return ORV_CHECKED(condition, "the test's invariant"); }

TEST(DebugCheckTest, ABrokenInvariantStopsChecksBuildsAndIsTheSafeAnswerInRelease) {
  EXPECT_TRUE(Checked(true));
  ORV_DEBUG_ASSERT(1 + 1 == 2, "arithmetic");
  if (ORV_DEBUG_CHECKS) {
    EXPECT_DEATH(Checked(false), "invariant broken: the test's invariant \\(condition\\)");
    EXPECT_DEATH(ORV_DEBUG_ASSERT(1 + 1 == 3, "arithmetic"), "debug_check_test.cpp:[0-9]+: invariant broken");
  } else {
    EXPECT_FALSE(Checked(false));
    ORV_DEBUG_ASSERT(1 + 1 == 3, "arithmetic");  // nothing happens in release
  }
}

// The queue's work touches the engine and the scripts: off the main thread a
// drain runs nothing (release) or stops the process (checks builds).
TEST(DebugCheckTest, TheMainThreadQueueDrainsOnlyOnTheMainThread) {
  engine::ResetEngine();
  orv::test::LogCapture log;
  int runs = 0;
  engine::MainThreadQueue::Post([&] { ++runs; });
  if (ORV_DEBUG_CHECKS) {
    EXPECT_DEATH(std::thread([] { engine::MainThreadQueue::Drain(); }).join(),
                 "the main-thread queue drains on the main thread");
  } else {
    // Starts at a value Drain would not return here, so the 0 below must come from the call.
    std::size_t ran = 99;
    std::thread([&] { ran = engine::MainThreadQueue::Drain(); }).join();
    EXPECT_EQ(ran, 0u);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(log.HasSubstring("MainThreadQueue.Drain error[called off the main thread"));
  }
  // The refused drain must leave the posted work queued. In checks builds it died in the death
  // test's child process, so this process still holds the work too.
  EXPECT_EQ(engine::MainThreadQueue::Drain(), 1u);
  EXPECT_EQ(runs, 1);
  engine::ResetEngine();
}

}  // namespace
