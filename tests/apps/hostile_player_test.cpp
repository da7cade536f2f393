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
#include "hostile_inputs.h"
#include "run_process.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using orv::test::ChildProcess;
using orv::test::TempDir;
using Strings = std::vector<std::string>;

// Runs the player to its end under the timeout command, so one that hangs is stopped after 60
// seconds and fails the exit code check instead of blocking the test.
orv::test::ProcessResult Player(const Strings& args) {
  Strings all{"60", ORV_PLAYER_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return orv::test::RunProcess("timeout", all);
}

bool WaitForFile(const fs::path& path) {
  // Up to 6000 rounds of 10 ms, about a minute. The check after the loop tells a file that came
  // from a wait that ran out.
  for (int i = 0; i < 6000 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(path);
}

// Gives each test two scripts: hold.lua keeps a player, and with it the claim on the data folder,
// alive until the go file appears, and quick.lua prints one line and ends.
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
    // The cache folder is the same for every player here, so the run on another data folder also
    // shows that a shared cache is no obstacle.
    Strings args{"--data", data.string(), "--cache", (dir / "cache").string()};
    args.insert(args.end(), command.begin(), command.end());
    return args;
  }
  // Scripts open files inside the app's folders only: the signals live in the data folder.
  Strings Hold() const {
    return On(data, {"run", (dir / "hold.lua").string(), (data / "ready").string(), (data / "go").string()});
  }
  Strings Quick(const fs::path& folder) const { return On(folder, {"run", (dir / "quick.lua").string()}); }

  TempDir dir{"orv-lock-test"};
  // Built from dir, so it must stay declared after it: members are initialised in the order of
  // declaration.
  const fs::path data = dir / "data";
};

TEST_F(DataFolderLockTest, ASecondPlayerOnTheSameDataFolderExitsNamingTheFirst) {
  ChildProcess first(ORV_PLAYER_EXE, Hold());
  // Without this wait the second player could claim the folder first and the roles would be
  // swapped.
  ASSERT_TRUE(WaitForFile(data / "ready")) << first.err();

  const auto second = Player(Quick(data));
  EXPECT_EQ(second.exitCode, 2);
  // Compared whole, so any further line on stderr fails the test. The first player is started
  // directly and not through timeout, so pid() is the player's own number, which the message has
  // to name.
  EXPECT_EQ(second.err, "orv-player run: the data folder [" + data.string() + "] is in use by process " +
                            std::to_string(first.pid()) + "\n");
  EXPECT_EQ(second.out, "");
  // Another data folder is another app.
  const auto elsewhere = Player(Quick(dir / "other-data"));
  EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.err;

  // Ends the loop in hold.lua. The first player must have exited before the folder is tried again,
  // hence the Wait in between.
  orv::test::WriteFile(data / "go", "");
  EXPECT_EQ(first.Wait(), 0) << first.err();
  const auto after = Player(Quick(data));
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_EQ(after.out, "ran\n");
}

TEST_F(DataFolderLockTest, AKilledHolderLeavesTheFolderFree) {
  {
    ChildProcess first(ORV_PLAYER_EXE, Hold());
    ASSERT_TRUE(WaitForFile(data / "ready")) << first.err();
    // The killed player gets no chance to tidy up, so the next one must get the folder without its
    // help.
    first.Kill();
    EXPECT_EQ(first.Wait(), -1);
  }
  const auto next = Player(Quick(data));
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(next.out, "ran\n");
}

// A package whose entry reports what the crash-loop guard did, and updates
// put into its update folder the way a hot update leaves them.
class CrashLoopTest : public ::testing::Test {
 protected:
  // Builds a fresh package for each test, bundles first because the package command takes them as
  // input. The entry logs whether updates were set aside, which the tests look for on stderr, and
  // then quits so that a good boot ends by itself with 0.
  CrashLoopTest() {
    Pack("package-src", "package-bundles", "1.0.0",
         "Engine.Debug.Log('[Check]:package entry, set aside ' .. tostring(OrvCrashLoopGuard.UpdatesSetAside))\n"
         "Engine.Application.Quit(0) return {}");
    const auto made = orv::test::RunProcess(
        ORV_PACK_EXE,
        {"package", package.string(), "--bundles", (dir / "package-bundles").string(), "--id", "com.quarvel.orvguard",
         "--version-code", "1", "--version-name", "1.0.0", "--product", "OrvGuard", "--folder"});
    EXPECT_EQ(made.exitCode, 0) << made.err;
  }
  // Packs an entry script into bundles under dir/out.
  void Pack(const std::string& src, const std::string& out, const std::string& version, const std::string& entry) {
    // Both folders are emptied so that nothing from an earlier Pack gets into the new bundles.
    fs::remove_all(dir / src);
    fs::remove_all(dir / out);
    orv::test::WriteFile(dir / src / "Lua/BilliardsGameLogic/vanto/VantoScene.lua", entry);
    const auto packed = orv::test::RunProcess(
        ORV_PACK_EXE, {"bundles", (dir / src).string(), (dir / out).string(), "--version", version});
    EXPECT_EQ(packed.exitCode, 0) << packed.err;
  }
  // Packs the entry under a higher version than the package's 1.0.0 and replaces whatever the
  // update folder held. The parent is created first because fs::copy makes the target folder but
  // not the ones above it.
  void InstallUpdate(const std::string& entry) {
    Pack("update-src", "update-bundles", "1.0.1", entry);
    fs::remove_all(updates);
    fs::create_directories(updates.parent_path());
    fs::copy(dir / "update-bundles", updates, fs::copy_options::recursive);
  }
  Strings Args() const {
    // -v: the entry's info lines on stderr.
    return {"--package", package.string(),         "--platform", "linux", "--data", data.string(),
            "--cache",   (dir / "cache").string(), "-v"};
  }
  // Empty while no record exists, so the polling loop can compare it like any other text.
  std::string Record() const {
    const fs::path record = data / "OrvBootRecord.json";
    return fs::exists(record) ? orv::test::ReadFile(record) : "";
  }
  std::vector<fs::path> SetAside() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(updates.parent_path()))
      if (e.path().filename().string().starts_with("Updates.setaside-")) found.push_back(e.path());
    return found;
  }

  TempDir dir{"orv-crash-loop"};
  const fs::path package = dir / "package", data = dir / "data";
  // The middle folder is the name passed as --product above, so the two have to change together.
  const fs::path updates = data / "OrvGuard" / "Updates";
};

TEST_F(CrashLoopTest, AnUpdateThatCrashesEveryBootIsSetAsideAtTheThirdAndKept) {
  // The update's entry hangs until the system kills the app, boot after boot.
  InstallUpdate("while true do end");
  for (int boot = 1; boot <= 2; ++boot) {
    ChildProcess hung(ORV_PLAYER_EXE, Args());
    const std::string counted = "{\"UnfinishedBoots\":" + std::to_string(boot) + "}";
    // Kills only after this boot has been counted, or the count would end up one short. The
    // comparison also waits past the record of the boot before: during the second boot it still
    // reads 1 at first.
    for (int i = 0; i < 6000 && Record() != counted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Record(), counted);
    hung.Kill();
    EXPECT_EQ(hung.Wait(), -1);
    // Two unfinished boots alone move nothing; the guard acts at the start of the boot that
    // follows them.
    EXPECT_TRUE(SetAside().empty());
  }

  const auto third = Player(Args());
  EXPECT_EQ(third.exitCode, 0) << third.err;
  EXPECT_NE(third.err.find("[Check]:package entry, set aside true"), std::string::npos) << third.err;
  // The log gives the count found at the start, the two killed boots, without the third itself.
  EXPECT_NE(third.err.find("ERROR: [OrvCrashLoopGuard]:BootStarted unfinishedBoots[2] updates[" + updates.string() +
                           "] error[the last boots did not reach the entry script's first frames;"),
            std::string::npos)
      << third.err;
  // This boot got through the package's entry, so the count is back at 0.
  EXPECT_EQ(Record(), R"({"UnfinishedBoots":0})");
  // An assertion that stops the test, because the next line reads element 0.
  ASSERT_EQ(SetAside().size(), 1u);
  EXPECT_TRUE(fs::exists(SetAside()[0] / "OrvAssetBundleMainManifest.json")) << "the update is kept";
  EXPECT_FALSE(fs::exists(updates));

  // The flag speaks of the current boot only: with the update gone and the count at 0 it is false
  // again.
  const auto fourth = Player(Args());
  EXPECT_EQ(fourth.exitCode, 0) << fourth.err;
  EXPECT_NE(fourth.err.find("[Check]:package entry, set aside false"), std::string::npos) << fourth.err;
}

// The counterpart of the test above: an update that cannot be read is passed over within the boot,
// which still finishes from the package. So no boot is left unfinished, and the update folder
// stays where it is.
TEST_F(CrashLoopTest, AnUpdateWhoseManifestCannotBeReadBootsFromThePackageEveryTime) {
  // Once it overflowed the stack in every boot.
  fs::create_directories(updates);
  orv::test::WriteFile(updates / "OrvAssetBundleMainManifest.json",
                       orv::test::NestedJsonArrays(orv::test::kHostileJsonDepth, R"({"ABVersion":"9.0","X":)", "}"));
  // Three boots, because a crashing update is set aside at the third; if these boots were wrongly
  // counted as unfinished, it would show there.
  for (int boot = 1; boot <= 3; ++boot) {
    const auto run = Player(Args());
    EXPECT_EQ(run.exitCode, 0) << "boot " << boot << "\n" << run.err;
    EXPECT_NE(run.err.find("[Check]:package entry, set aside false"), std::string::npos) << run.err;
    // The offset follows from the text: the prefix has 23 characters and its object is level 1, so
    // the 63 arrays at offsets 23 to 85 reach level 64 and the bracket at 86 is the first one too
    // deep.
    EXPECT_NE(run.err.find("error[OrvAssetBundleManifest: nesting deeper than 64 levels (at offset 86)]"),
              std::string::npos)
        << run.err.substr(0, 2000);
    EXPECT_EQ(Record(), R"({"UnfinishedBoots":0})");
  }
  EXPECT_TRUE(SetAside().empty());
}

}  // namespace
