/*
 * Runs Lua functions as step sequences on a component and checks how each yielded value sets the
 * wait, and how a sequence ends by finishing, by a script error or by its environment closing. A
 * sequence runs up to its first yield as soon as it starts; after that it moves on only while the
 * tests run frames through player_. The Lua function note stamps each text with the current frame,
 * and Calls() gives the stamped texts back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/time.h"
#include "lua/LuaCoroutineRunner.h"
#include "lua/LuaStepSequence.h"
#include "lua_host_fixture.h"

namespace {

using orv::test::LuaHostTest;
using Strings = std::vector<std::string>;

class StepSequenceTest : public LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    StartHost();
    runner_ = engine::GameObject::Create("Runner")->AddComponent<LuaCoroutineRunner>();
    Run("calls = {} function note(s) calls[#calls + 1] = s .. '@' .. Engine.Time.frameCount end");
  }
  std::shared_ptr<StepSequenceHandle> Start(const std::string& body) {
    // The chunk returns the body as a function, taken as the first result with at(0), so nothing
    // in the body runs until the sequence starts.
    return StartLuaSequence(*runner_, binding::LuaFunction(Run("return function() " + body + " end").at(0)));
  }
  std::shared_ptr<LuaCoroutineRunner> runner_;
};

TEST_F(StepSequenceTest, EachYieldDecidesTheWait) {
  // 50 frames a second: 0.05 s is two and a half frames.
  auto inner = Start("note('inner') coroutine.yield() coroutine.yield() note('inner done')");
  // Traced: 'start' at frame 0, a plain yield leads to frame 1, a nil yield to frame 2, and 2.5
  // frames more end in frame 5, the first whole frame after the wait is over.
  Start(R"(
    note('start')
    coroutine.yield()
    note('one frame')
    coroutine.yield(nil)
    note('nil frame')
    coroutine.yield(0.05)
    note('seconds'))");
  EXPECT_TRUE(inner->IsRunning());
  player_.RunFrames(8);
  EXPECT_FALSE(inner->IsRunning());
  const Strings calls = Calls();
  EXPECT_EQ(calls.front(), "inner@0");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "one frame@1"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "nil frame@2"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "seconds@5"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "inner done@2"), calls.end());
}

TEST_F(StepSequenceTest, AYieldedSequenceIsWaitedFor) {
  Run("steps = 0");
  auto inner = Start("for i = 1, 4 do steps = i coroutine.yield() end");
  // The handle itself becomes a Lua global, so that the second script can yield it.
  lua_->ENV()->Globals().Set("innerHandle", inner);
  Start("coroutine.yield(innerHandle) note('waited ' .. steps)");
  player_.RunFrames(6);
  ASSERT_EQ(Calls().size(), 1u);
  // rfind from position 0 tests for a prefix, which leaves the frame number open. The 4 shows that
  // the waiting script did not resume before the inner loop's last turn.
  EXPECT_EQ(Calls()[0].rfind("waited 4@", 0), 0u) << Calls()[0];
}

TEST_F(StepSequenceTest, AScriptErrorEndsTheSequenceWithItsTraceback) {
  orv::test::LogCapture log;
  // The leading yield moves the error into a resumed step, away from the call that starts the
  // sequence.
  auto failing = Start("coroutine.yield() local t = nil return t.x");
  player_.RunFrames(3);
  EXPECT_FALSE(failing->IsRunning());
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_NE(log.Errors()[0].find("attempt to index a nil value (local 't')"), std::string::npos) << log.Errors()[0];
  EXPECT_NE(log.Errors()[0].find("stack traceback"), std::string::npos) << log.Errors()[0];
  EXPECT_NE(log.Errors()[0].find("step sequence of LuaCoroutineRunner on 'Runner'"), std::string::npos);
}

TEST_F(StepSequenceTest, ASequenceOfAClosedEnvironmentEndsQuietly) {
  auto forever = Start("while true do coroutine.yield() end");
  player_.RunFrame();
  // The sequence is suspended in an endless loop here, so only the closing can end it.
  lua_->ENV()->Close();
  player_.RunFrames(2);
  EXPECT_FALSE(forever->IsRunning());
  EXPECT_EQ(engine::Player::UnhandledExceptionCount(), 0u);
}

}  // namespace
