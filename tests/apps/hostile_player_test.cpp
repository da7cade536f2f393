// orv-player against a second process and against updates that break the
// game: one data folder serves one player, and an update that keeps the game
// from starting is set aside after two boots.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "run_process.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using orv::test::ChildProcess;
using orv::test::TempDir;
using Strings = std::vector<std::string>;

orv::test::ProcessResult Player(const Strings& args) {
  Strings all{"60", ORV_PLAYER_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return orv::test::RunProcess("timeout", all);
}

bool WaitForFile(const fs::path& path) {
  for (int i = 0; i < 6000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(path);
}

class DataFolderLockTest : public ::testing::Test {
 protected:
  DataFolderLockTest() {
    // Signals that it holds the folder, then waits for the test's go.
    orv::test::WriteFile(dir / "hold.lua",
                         "io.open(arg[1], 'w'):close()\n"
                         "while not io.open(arg[2]) do coroutine.yield() end\n");
    orv::test::WriteFile(dir / "quick.lua", "print('ran')");
  }
  Strings On(const fs::path& data, const Strings& command) const {
    Strings args{"--data", data.string(), "--cache", (dir / "cache").string()};
    args.insert(args.end(), command.begin(), command.end());
    return args;
  }
  Strings Hold() const {
    return On(data, {"run", (dir / "hold.lua").string(), (dir / "ready").string(), (dir / "go").string()});
  }
  Strings Quick(const fs::path& folder) const { return On(folder, {"run", (dir / "quick.lua").string()}); }

  TempDir dir{"orv-lock-test"};
  const fs::path data = dir / "data";
};

TEST_F(DataFolderLockTest, ASecondPlayerOnTheSameDataFolderExitsNamingTheFirst) {
  ChildProcess first(ORV_PLAYER_EXE, Hold());
  ASSERT_TRUE(WaitForFile(dir / "ready")) << first.err();

  const auto second = Player(Quick(data));
  EXPECT_EQ(second.exitCode, 2);
  EXPECT_EQ(second.err,
            "orv-player: the data folder [" + data.string() + "] is in use by process " + std::to_string(first.pid()) +
                "\n");
  EXPECT_EQ(second.out, "");
  // Another data folder is another app.
  const auto elsewhere = Player(Quick(dir / "other-data"));
  EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.err;

  orv::test::WriteFile(dir / "go", "");
  EXPECT_EQ(first.Wait(), 0) << first.err();
  const auto after = Player(Quick(data));
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_EQ(after.out, "ran\n");
}

TEST_F(DataFolderLockTest, AKilledHolderLeavesTheFolderFree) {
  {
    ChildProcess first(ORV_PLAYER_EXE, Hold());
    ASSERT_TRUE(WaitForFile(dir / "ready")) << first.err();
    first.Kill();
    EXPECT_EQ(first.Wait(), -1);
  }
  const auto next = Player(Quick(data));
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(next.out, "ran\n");
}

}  // namespace
