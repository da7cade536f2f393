/*
 * Tests three limits put on scripts: the folders their paths may reach, the time a call may run
 * and the memory an environment may hold. The folder check is a function fed with paths and roots;
 * the other two tests set one option on a new environment, drive a script into the limit and
 * compare the error. Both then run more code in the same environment, since a limit has to end one
 * call without spoiling the next.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "binding/binding.h"
#include "engine/game_object.h"
#include "test_support.h"

namespace binding::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(FolderCheckTest, PathsAreResolvedBeforeTheyAreCompared) {
  orv::test::TempDir dir;
  fs::create_directories(dir / "data/sub");
  fs::create_directories(dir / "data2");
  fs::create_directories(dir / "shipped");
  fs::create_symlink("/etc", dir / "data/escape");
  // The flag decides whether writing is allowed, and the last string is the name that refusals
  // show in place of the full path.
  const std::vector<FileRoot> roots = {{(dir / "data").string(), true, "data"},
                                       {(dir / "shipped").string(), false, "shipped"}};
  struct Case {
    std::string path;
    FileAccess access;
    const char* refusal;  // null: allowed
  };
  // data2 begins with the same letters as data, so comparing plain text prefixes would wrongly
  // accept it. The folder data/new does not exist, yet a write below it is allowed, so resolving
  // must cope with missing parts.
  const std::vector<Case> cases = {
      {(dir / "data/a.txt").string(), FileAccess::Write, nullptr},
      {(dir / "data/sub/../new/b.txt").string(), FileAccess::Write, nullptr},
      {(dir / "data").string(), FileAccess::Read, nullptr},
      {(dir / "shipped/x").string(), FileAccess::Read, nullptr},
      {(dir / "shipped/x").string(), FileAccess::Write, "read-only"},
      {(dir / "data2/a.txt").string(), FileAccess::Read, "outside the folders scripts may use (data, shipped"},
      {(dir / "data/../data2/a.txt").string(), FileAccess::Read, "outside"},
      {(dir / "data/escape/passwd").string(), FileAccess::Read, "outside"},
      {"relative.txt", FileAccess::Read, "outside"},
      {"", FileAccess::Read, "empty path"},
  };
  for (const Case& c : cases) {
    // The check returns the reason for a refusal, or nothing when the path is allowed.
    const auto why = CheckInsideFolders(c.path, c.access, roots);
    if (!c.refusal)
      EXPECT_FALSE(why) << c.path << ": " << why.value_or("");
    else
      EXPECT_THAT(why.value_or("allowed"), HasSubstr(c.refusal)) << c.path;
  }
}

// Returns "" when the code raises nothing. The "=" makes Lua use the rest of the chunk name as it
// stands, hence the "test:1:" in the expected messages.
std::string ErrorOf(LuaEnv& env, const std::string& code) {
  try {
    env.DoString(code, "=test");
  } catch (const LuaError& e) {
    return e.Message();
  }
  return "";
}

TEST(WatchdogTest, EndsAnOverlongCallNamesItAndRearmsForTheNext) {
  LuaEnvOptions options;
  options.call_time_limit = 0.2;
  auto env = LuaEnv::Create(options);
  EXPECT_EQ(ErrorOf(*env, "while true do end"), "test:1: the main chunk of test ran for more than 0.2 s");
  // pcall cannot keep a loop going past the limit.
  EXPECT_THAT(ErrorOf(*env, "local n = 0 while true do n = n + 1 pcall(function() while true do end end) end"),
              HasSubstr("ran for more than 0.2 s"));
  // The next call has a time of its own.
  EXPECT_EQ(env->DoString("local n = 0 for i = 1, 1000 do n = n + i end return n").at(0).As<int>(), 500500);

  auto spin = env->DoString("return function() while true do end end", "=test").at(0).As<LuaFunction>();
  auto object = engine::GameObject::Create("Spinner");
  try {
    // The method, class and object given here appear in the message, where the unnamed chunk above
    // was called "the main chunk of test".
    NamedCall name(*env, "Update", "LuaBehaviour", object.get());
    spin.Call();
    FAIL() << "the call returned";
  } catch (const LuaError& e) {
    EXPECT_EQ(e.Message(), "test:1: Update of LuaBehaviour on 'Spinner' ran for more than 0.2 s");
  }
}

TEST(MemoryCapTest, AnEnvironmentAtItsCapRaisesAMemoryErrorAndStaysUsable) {
  LuaEnvOptions options;
  options.memory_limit = 8 * 1024 * 1024;
  auto env = LuaEnv::Create(options);
  // The table keeps each string of just over 1 KiB reachable, so collecting garbage cannot help
  // and 8 MiB is full before 8192 rounds.
  EXPECT_EQ(ErrorOf(*env, "local t = {} for i = 1, math.huge do t[i] = string.rep('x', 1024) .. i end"),
            "not enough memory");
  EXPECT_LE(env->Allocator().BytesInUse(), options.memory_limit);
  // The table was local to the failed chunk, so a collection can now free it and make room for the
  // next call.
  env->DoString("collectgarbage()");
  EXPECT_EQ(env->DoString("return #string.rep('y', 1000)").at(0).As<int>(), 1000);
}

}  // namespace
}  // namespace binding::test
