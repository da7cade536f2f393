// What orv-player tells its user: where scripts and bundles came from, what
// the start-up repair did, what scripts print, how a run ended, and the
// device report, each read from the real program's output and files.

#include <fstream>

#include "player_fixture.h"

namespace {

using namespace orv::test::player;

// Runs the player, and where needed the packer, as child processes and compares exit codes,
// stdout, stderr and files with exact texts, so a change of wording in a message has to be made
// here too. Most package tests write an entry script, pack it and play the package, often several
// times over one data folder; what one run or step leaves there is the next one's starting state.
// The entry below quits with code 0 at once, for tests that care about the start-up and not about
// the game.
constexpr const char* kQuitEntry = "Engine.Application.Quit(0) return {}";

// The script is handed over as the child's standard input, with "-" in place of a path. That dash
// becomes arg[0] and the word after it arg[1], which print separates with a tab. The second print
// shows that the main chunk may yield and is resumed.
TEST_F(PlayerRunTest, TheScriptComesFromStandardInputForADash) {
  const fs::path script = root() / "stdin.lua";
  orv::test::WriteFile(script, "print(arg[0], arg[1]) coroutine.yield() print('after a frame')");
  auto run = RunProcess("timeout",
                        {kRunLimitSeconds, ORV_PLAYER_EXE, "--data", (root() / "data").string(), "--cache",
                         (root() / "cache").string(), "run", "-", "one"},
                        script.string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "-\tone\nafter a frame\n");

  // A script that does not compile: the error names the chunk "stdin" with its line, and the exit
  // code is 1.
  orv::test::WriteFile(script, "local x = = 1");
  run = RunProcess("timeout", {kRunLimitSeconds, ORV_PLAYER_EXE, "--data", (root() / "data").string(), "run", "-"},
                   script.string());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("stdin:1:"), std::string::npos) << run.err;
}

// Without a package nothing is missing; with one, -v gives one line per
// bundle saying where it came from, and the folders probed before are
// debug lines, shown only with -vv.
TEST_F(PlayerPackageTest, TheLogSaysWhereBundlesCameFromWithoutNoise) {
  const auto bare = RunScriptWithoutPackage({"-v"});
  EXPECT_EQ(bare.exitCode, 0) << bare.err;
  // Counts cannot be negative, so a sum of 0 means there are neither errors nor warnings.
  EXPECT_EQ(CountLines(bare.err, "ERROR:") + CountLines(bare.err, "WARNING:"), 0) << bare.err;

  WriteScript("Lua/BilliardsGameLogic/vanto/VantoScene.lua", kQuitEntry);
  const std::string package = Pack();
  const auto verbose = PlayPackage(package, {"-v"});
  EXPECT_EQ(verbose.exitCode, 0) << verbose.err;
  EXPECT_EQ(CountLines(verbose.err, "ERROR:") + CountLines(verbose.err, "WARNING:"), 0) << verbose.err;
  EXPECT_EQ(CountLines(verbose.err, "DEBUG:"), 0) << verbose.err;
  // The bundle's name is the script's path in lower case with "-orvdot-" for each dot, and with
  // "bytes" as a further extension: VantoScene.lua becomes vantoscene-orvdot-lua-orvdot-bytes.
  EXPECT_NE(verbose.err.find("INFO: LoadOneBundle AssetBundle[lua/billiardsgamelogic/vanto/"
                             "vantoscene-orvdot-lua-orvdot-bytes] from the package [" +
                             package + "/assets/OrvBundles]\n"),
            std::string::npos)
      << verbose.err;

  const auto debug = PlayPackage(package, {"-vv"});
  EXPECT_EQ(debug.exitCode, 0) << debug.err;
  // A probe of a folder that lacks the bundle fails as a matter of course, so its error belongs at
  // debug level; the -v run above must not show it.
  EXPECT_NE(debug.err.find("DEBUG: AssetBundle.LoadFromFile path[" + package +
                           "/assets/OrvBundles/pavex/vanto/vantoscene-orvdot-lua-orvdot-bytes] error["),
            std::string::npos)
      << debug.err;

  // A hot update's bundle is named as coming from the update folder.
  const fs::path updates = root() / "data/OrvCheck/Updates";
  // fs::copy creates the target folder itself but not its parents.
  fs::create_directories(updates.parent_path());
  fs::copy(root() / "bundles", updates, fs::copy_options::recursive);
  const auto updated = PlayPackage(package, {"-v"});
  EXPECT_NE(updated.err.find("INFO: LoadOneBundle AssetBundle[lua/billiardsgamelogic/vanto/"
                             "vantoscene-orvdot-lua-orvdot-bytes] from the update folder [" +
                             updates.string() + "]\n"),
            std::string::npos)
      << updated.err;
}

// print goes to stdout and to the --log file; a game that quits (the game's
// scripts have no os.exit) ends with the summary line and a complete log.
TEST_F(PlayerPackageTest, PrintReachesTheLogFileAndOsExitSummarizes) {
  const fs::path log = root() / "run.log";
  // One entry tries three channels: print, a logged warning, and a quit whose code 3 must become
  // the program's exit code.
  const auto run = PlayEntry("print('hello', 42) Engine.Debug.LogWarning('warned') Engine.Application.Quit(3)",
                             {"--log", log.string()});
  EXPECT_EQ(run.exitCode, 3) << run.err;
  // The whole of stdout is compared, so the warning must not appear there; it is looked for in the
  // log file below.
  EXPECT_EQ(run.out,
            "hello\t42\norv-player: 2 frames played, the scripts quit, exit code 3; log in " + log.string() + "\n");
  const std::string text = orv::test::ReadFile(log);
  EXPECT_NE(text.find("PRINT: hello\t42\n"), std::string::npos) << text;
  EXPECT_NE(text.find("WARNING: warned\n"), std::string::npos) << text;

  // Plays the package that PlayEntry left, now without --log: the summary drops its "log in" part
  // and is otherwise the same.
  const auto plain = PlayPackage((root() / "package").string());
  EXPECT_EQ(plain.out, "hello\t42\norv-player: 2 frames played, the scripts quit, exit code 3\n");

  // Exit code 2 instead of the script's 3, and a single error line, show that the run is refused
  // for its arguments.
  const auto folder = PlayPackage((root() / "package").string(), {"--log", root().string()});
  EXPECT_EQ(folder.exitCode, 2);
  EXPECT_EQ(folder.err, "orv-player: the log file [" + root().string() + "] is a folder\n");
}

// The start-up repair says at info level what it changed, and why.
TEST_F(PlayerPackageTest, TheStartupRepairSaysWhatItDid) {
  WriteScript("Lua/BilliardsGameLogic/vanto/VantoScene.lua", kQuitEntry);
  const std::string package = Pack();  // bundles of version 1.0.0
  const fs::path updates = root() / "data/OrvCheck/Updates";
  // Packs the same sources under a lower version, so that the update folder is older than the
  // package and has to be emptied.
  const auto older = RunProcess(ORV_PACK_EXE, {"bundles", (root() / "src").string(), (root() / "older").string(),
                                               "--version", "0.9.0", "--plain-scripts"});
  ASSERT_EQ(older.exitCode, 0) << older.err;
  fs::create_directories(updates.parent_path());
  fs::copy(root() / "older", updates, fs::copy_options::recursive);
  auto run = PlayPackage(package, {"-v"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("INFO: [OrvStartupRepair]:emptied the update folder [" + updates.string() +
                         "]: the package's bundles (version 1.0.0) are newer than the update folder's (version "
                         "0.9.0)\n"),
            std::string::npos)
      << run.err;

  const fs::path leftover = root() / "data/OrvCheck/Left";
  orv::test::WriteFile(leftover / "old.bin", "x");
  const fs::path journal = root() / "data/OrvIORecord.txt";
  // The record gives one folder as key, target and source. The player has to finish this work at
  // its next start, before the game runs, and the file placed there above shows whether it did.
  orv::test::WriteFile(journal, R"({"OpInfoDict":{")" + leftover.string() + R"(":{"TargetDir":")" + leftover.string() +
                                    R"(","SrcDir":")" + leftover.string() + R"(","Op":2}}})");
  run = PlayPackage(package, {"-v"});
  EXPECT_NE(run.err.find("INFO: [OrvStartupRepair]:replayed an unfinished removal from the journal: emptied [" +
                         leftover.string() + "]\n"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(leftover / "old.bin"));

  // Text that is not JSON must not stop the start or be lost. The check ends at ".unreadable-"
  // because the rest of the name is left open.
  orv::test::WriteFile(journal, "{not json");
  run = PlayPackage(package, {"-v"});
  EXPECT_NE(run.err.find("INFO: [OrvStartupRepair]:the journal [" + journal.string() +
                         "] could not be read; it is kept aside as [" + journal.string() + ".unreadable-"),
            std::string::npos)
      << run.err;
}

// Without --data and --cache the folders follow the XDG variables, and
// --help says so; --dev leaves the device report in the data folder.
TEST_F(PlayerPackageTest, DefaultFoldersFollowXdgAndDevWritesTheReport) {
  const auto help = Player({"--help"});
  EXPECT_NE(help.out.find("$XDG_DATA_HOME/PRODUCT, or ~/.local/share/PRODUCT"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("$XDG_CACHE_HOME/PRODUCT, or ~/.cache/PRODUCT"), std::string::npos) << help.out;

  WriteScript("Lua/BilliardsGameLogic/vanto/VantoScene.lua", kQuitEntry);
  const std::string package = Pack();
  const fs::path xdg_data = root() / "xdg-data";
  const fs::path xdg_cache = root() / "xdg-cache";
  // The command line is written out here without --data and --cache, so that the folders come from
  // the two variables set by env.
  const auto run =
      RunProcess("timeout", {kRunLimitSeconds, "env", "XDG_DATA_HOME=" + xdg_data.string(),
                             "XDG_CACHE_HOME=" + xdg_cache.string(), ORV_PLAYER_EXE, "--package", package, "--dev"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(fs::is_directory(xdg_cache / "OrvCheck"));
  const std::string report = orv::test::ReadFile(xdg_data / "OrvCheck/device-report.txt");
  EXPECT_TRUE(report.starts_with("==========================================InitGame====")) << report;
  EXPECT_NE(report.find("persistentDataPath = " + (xdg_data / "OrvCheck").string() + "\n"), std::string::npos)
      << report;
  // The report's length is fixed here: adding or removing a line in it means changing this number.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 11) << report;
}

TEST(ProgramVersionTest, EachProgramPrintsItsVersion) {
  for (const auto& [program, name] :
       std::vector<std::pair<std::string, std::string>>{{ORV_PLAYER_EXE, "orv-player"}, {ORV_PACK_EXE, "orv-pack"}}) {
    const auto run = RunProcess(program, {"--version"});
    EXPECT_EQ(run.exitCode, 0);
    // The adjacent literals around ORV_VERSION are joined by the compiler before the + applies, so
    // for the player this reads "orv-player", a space, the version and a newline.
    EXPECT_EQ(run.out, name + " " ORV_VERSION "\n");
  }
}

}  // namespace
