// The limits that guard the player against a script: the watchdog that ends a
// call into Lua that runs too long, and the cap on the scripts' heap.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_process.h"
#include "test_support.h"

namespace {

using orv::test::ProcessResult;
using Strings = std::vector<std::string>;

class PlayerLimitsTest : public ::testing::Test {
 protected:
  // Runs `text` as `orv-player OPTIONS run script.lua` under a time-out well
  // beyond the limits tried here; a hung run ends with 124.
  ProcessResult RunScript(const Strings& options, const std::string& text) {
    const std::string script = (dir_ / "script.lua").string();
    orv::test::WriteFile(script, text);
    Strings args{"30",     ORV_PLAYER_EXE,           "--platform", "linux",
                 "--data", (dir_ / "data").string(), "--cache",    (dir_ / "cache").string()};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"run", script});
    return orv::test::RunProcess("timeout", args);
  }
  orv::test::TempDir dir_;
};

TEST_F(PlayerLimitsTest, ACallThatNeverReturnsIsEndedByTheWatchdogAndNamed) {
  struct Case {
    const char* name;
    const char* script;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a loop in the run's own chunk", "while true do end", "script.lua:1: the main chunk of "},
      {"a loop that catches errors", "while true do pcall(function() while true do end end) end",
       "ran for more than 0.3 s"},
      {"a behaviour's Update",
       "local go = Engine.GameObject('Spinner')\n"
       "local b = LuaBehaviour.Create(go, { Update = function() while true do end end })\n"
       "b:PreloadLuaFunctionAndSetEnabled('Update')\n"
       "for _ = 1, 5 do coroutine.yield() end",
       "Update of LuaBehaviour on 'Spinner' ran for more than 0.3 s"},
  };
  for (const Case& c : cases) {
    const auto run = RunScript({"--lua-time-limit", "0.3"}, c.script);
    EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << "\n" << run.err;
  }
}

TEST_F(PlayerLimitsTest, FramesEndARunWhoseScriptNeverYieldsToTheEnd) {
  // Each frame's call returns in time; --frames ends the run.
  const auto run = RunScript({"--lua-time-limit", "2", "--frames", "5"}, "while true do coroutine.yield() end");
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(PlayerLimitsTest, UnboundedAllocationBecomesAMemoryErrorAndTheScriptGoesOn) {
  const auto run = RunScript({"--lua-memory-limit", "64"}, R"(
    local ok, err = pcall(function()
      local t = {}
      for i = 1, math.huge do t[i] = string.rep('x', 4096) .. i end
    end)
    assert(not ok and err:find('not enough memory'), tostring(err))
    collectgarbage()
    print(#string.rep('y', 1000000)))");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "1000000\n");
}

}  // namespace
