/*
 * Starts orv-player as a separate process and judges it only by exit code, stdout and stderr.
 * Package tests write scripts under the fixture's temp root, pack them and then play the result,
 * in that order, since a script written after packing would not be in the package; run tests hand
 * a loose script straight to the player. Source, bundles, package, data and cache share that root,
 * so runs within one test see what earlier runs left there. Exit code 0 stands for a normal end, 1
 * for a failed script and 2 for bad input, unless the script picks its own code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "player_fixture.h"

namespace {

using namespace orv::test::player;

TEST_F(PlayerPackageTest, TheDemoBootsPlaysAndQuitsInBothPackageForms) {
  // Both forms use the same data and cache folders, so the second run also has to cope with
  // whatever the first one left behind.
  for (const Strings& form : DemoForms()) {
    const auto run = PlayDemo(form);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("[BreakTable]:the break stopped after "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("[VantoScene]:quitting after "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("[VantoScene]:OnApplicationQuit"), std::string::npos) << run.err;
    // CountLines looks only at how a line begins, so the word ERROR in the middle of a message
    // would not count.
    EXPECT_EQ(CountLines(run.err, "ERROR:"), 0) << run.err;
  }
}

// A hot update puts bundles into the update folder; from the next start the
// asset module finds them before the package's own, on both platforms.
TEST_F(PlayerPackageTest, ABundleInTheUpdateFolderOverridesThePackages) {
  // This entry replaces the one in the demo: it logs a line of its own and quits at once, which
  // makes it easy to tell which of the two ran.
  WriteScript("Lua/BilliardsGameLogic/vanto/VantoScene.lua",
              "Engine.Debug.Log('[Check]:updated entry') Engine.Application.Quit(0) return {}");
  const auto bundles =
      RunProcess(ORV_PACK_EXE, {"bundles", (root() / "src").string(), (root() / "update-bundles").string(), "--version",
                                "1.0.1", "--plain-scripts"});
  ASSERT_EQ(bundles.exitCode, 0) << bundles.err;
  // The demo's product folder under the persistent data folder: <data>/OrvDemo/Updates.
  const fs::path updates = root() / "data" / "OrvDemo" / "Updates";
  // Only the parent is made here. The recursive copy creates Updates itself, but it would fail if
  // the folder above were missing.
  fs::create_directories(updates.parent_path());
  fs::copy(root() / "update-bundles", updates, fs::copy_options::recursive);

  for (const Strings& form : DemoForms()) {
    const auto run = PlayDemo(form);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("[Check]:updated entry"), std::string::npos) << run.err;
    // The demo's own entry logs [BreakTable] lines in a normal run, so their absence shows that
    // the package's script did not run in addition to the updated one.
    EXPECT_EQ(run.err.find("[BreakTable]"), std::string::npos) << "the package's entry ran: " << run.err;
  }
}

TEST_F(PlayerPackageTest, TheDeviceReportNeedsDevAndHashesTheIdentifier) {
  // This run is already verbose, so the missing report shows that -v alone does not bring it out.
  // The second run differs only by --dev.
  const auto plain = Player({"--package", ORV_DEMO_DIR "/package", "--platform", "linux", "--data",
                             (root() / "data").string(), "--cache", (root() / "cache").string(), "-v"});
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.err.find("InitGame"), std::string::npos);

  const auto dev = Player({"--package", ORV_DEMO_DIR "/package", "--platform", "linux", "--data",
                           (root() / "data").string(), "--cache", (root() / "cache").string(), "-v", "--dev"});
  EXPECT_EQ(dev.exitCode, 0) << dev.err;
  EXPECT_EQ(CountLines(dev.err, "INFO: ==========================================InitGame====="), 2) << dev.err;
  const std::string label = "INFO: deviceUniqueIdentifier (SHA-256, first 12 hex digits) = ";
  const std::size_t at = dev.err.find(label);
  ASSERT_NE(at, std::string::npos) << dev.err;
  // Cuts out the text between the label and the end of its line. With the label at 200, its 62
  // characters and the newline at 274, the length is 274 - 200 - 62 = 12. Without a newline the
  // count would be huge, and substr would simply take the rest.
  const std::string hash = dev.err.substr(at + label.size(), dev.err.find('\n', at) - at - label.size());
  EXPECT_EQ(hash.size(), 12u) << hash;
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;
  // The hash may be logged but the raw machine id may not. The check is skipped where the file is
  // missing or its first line is empty; an empty string is found in any text, so it would fail the
  // test for no reason.
  std::ifstream machineId("/etc/machine-id");
  std::string id;
  if (machineId && std::getline(machineId, id) && !id.empty()) {
    EXPECT_EQ(dev.err.find(id), std::string::npos);
  }
}

// The platform follows from what --package is; --platform overrides it, and
// each refusal says what was looked for.
TEST_F(PlayerPackageTest, AMissingOrWrongPackageIsBadInput) {
  struct Case {
    Strings args;
    std::string line;
  };
  const std::string missing = (root() / "no-such-package").string();
  const std::string folder = ORV_DEMO_DIR "/package";
  const std::string file = ORV_DEMO_DIR "/package.apk";
  // With no --platform and nothing at the path, there is nothing to infer a platform from, so the
  // first message has to describe both kinds of package. The later cases name a platform and get a
  // message for that kind alone.
  const std::vector<Case> cases = {
      {{"--package", missing},
       "orv-player: no package at [" + missing +
           "]: --package takes a package file (played as android) or a package folder (played as linux), as "
           "orv-pack package makes them\n"},
      {{"--package", missing, "--platform", "linux"},
       "orv-player: no package folder at [" + missing +
           "]: --platform linux looks for a folder made by orv-pack package --folder\n"},
      {{"--package", missing, "--platform", "android"},
       "orv-player: no package file at [" + missing +
           "]: --platform android looks for a package file made by orv-pack package\n"},
      {{"--package", folder, "--platform", "android"},
       "orv-player: the package [" + folder +
           "] is a folder; --platform android plays a package file (leave --platform out to play the folder as "
           "linux)\n"},
      {{"--package", file, "--platform", "linux"},
       "orv-player: the package [" + file +
           "] is a file; --platform linux plays a package folder (leave --platform out to play the file as "
           "android)\n"},
      {{"--platform", "linux"}, "orv-player: --package is required (see orv-player --help)\n"},
  };
  for (const auto& c : cases) {
    Strings args = c.args;
    // The data and cache folders are given in every case, so the package argument is the only
    // thing wrong.
    args.insert(args.end(), {"--data", (root() / "data").string(), "--cache", (root() / "cache").string()});
    const auto run = Player(args);
    EXPECT_EQ(run.exitCode, 2) << c.line;
    EXPECT_EQ(run.err, c.line);
  }
}

TEST_F(PlayerPackageTest, AScriptFailureEndsTheRunWithTheLuaMessage) {
  struct Case {
    std::string name;
    std::string entry;  // text of vanto/VantoScene; empty: no entry file at all
    Strings expected;   // parts of stderr
    int errorLines;     // ERROR: lines
  };
  // Line numbers in the messages count from the start of each entry text: the destroyed object is
  // read on its third line, the error in Start is raised on the second. The missing entry is the
  // one case that logs two ERROR lines, and its message lists the folders in search order, update
  // folder before package.
  const std::vector<Case> cases = {
      {"missing entry",
       "",
       {"ERROR: [LuaModule]:LoadFileBuffer Cannot Read vanto/VantoScene: No such file or directory\n",
        "DoFile cannot read script file [vanto/VantoScene]: looked for Pavex/vanto/VantoScene.lua, "
        "Lua/LuaPart/vanto/VantoScene.lua, Lua/BilliardsGameLogic/vanto/VantoScene.lua (the bundles "
        "pavex/vanto/vantoscene-orvdot-lua-orvdot-bytes, ",
        "in the update folder [{root}/data/OrvCheck/Updates], then the package [{root}/package/assets/OrvBundles]"},
       2},
      {"syntax error", "return {", {"ERROR: vanto/VantoScene:1: unexpected symbol near <eof>"}, 1},
      {"not a table",
       "return 42",
       {"ERROR: LinkToLua luaPath[vanto/VantoScene]: the script returned a number, not a table"},
       1},
      {"destroyed object",
       "local go = Engine.GameObject('Gone')\nEngine.Object.DestroyImmediate(go)\nlocal name = go.name\nreturn {}",
       {"ERROR: vanto/VantoScene:3: attempt to use a destroyed GameObject (reading 'name')", "stack traceback:"},
       1},
      {"run-time error",
       "local scene = {}\nfunction scene:Start() error('the table is broken') end\n"
       "LuaBehaviour.Create(Engine.GameObject('Root'), scene)\nreturn scene",
       {"ERROR: vanto/VantoScene:2: the table is broken", "stack traceback:", "in Start of LuaBehaviour on 'Root'"},
       1},
  };
  for (const auto& c : cases) {
    // A new temp folder per case keeps an entry script, bundle or package from an earlier case out
    // of the next one.
    NewRoot();
    // Gives the packer at least one file. Without it the missing-entry case would fail while
    // packing, because a source folder with no files is refused, and the player would not be
    // reached.
    WriteScript("Lua/LuaPart/framework/Other.lua", "return {}");
    if (!c.entry.empty()) WriteScript("Lua/BilliardsGameLogic/vanto/VantoScene.lua", c.entry);
    const auto run = PlayPackage(Pack());
    EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.err;
    // Taken by value because the placeholder is replaced in place and the table is const.
    for (std::string part : c.expected) {
      // The root changes with every case, so the table can only hold {root}, whose six characters
      // are swapped for the real path here. The search restarts from the beginning until no
      // placeholder is left.
      for (auto at = part.find("{root}"); at != std::string::npos; at = part.find("{root}"))
        part.replace(at, 6, root().string());
      EXPECT_NE(run.err.find(part), std::string::npos) << c.name << "\n" << run.err;
    }
    EXPECT_EQ(CountLines(run.err, "ERROR:"), c.errorLines) << c.name << "\n" << run.err;
    EXPECT_NE(run.err.find("orv-player: a script error ended the run after "), std::string::npos) << c.name;
  }
}

TEST_F(PlayerPackageTest, APrecompiledEntryIsRefused) {
  // Lua's own dump of a chunk, written as the entry file.
  orv::test::WriteFile(root() / "dump.lua",
                       "local f = io.open(arg[1], 'wb') f:write(string.dump(load('Ran = true return {}'))) f:close()");
  const std::string entry = (root() / "src/Lua/BilliardsGameLogic/vanto/VantoScene.lua").string();
  // copy_file below does not create folders, and WriteScript, which prepares the source tree in
  // other tests, is not used here.
  fs::create_directories(fs::path(entry).parent_path());
  // Scripts write inside the app's folders only.
  const std::string dumped = (root() / "data/dump.bin").string();
  // The player itself makes the dump, so the chunk comes from the same Lua that is later asked to
  // load it. It runs without a package and receives the output path as arg[1].
  const auto made = Player({"--platform", "linux", "--data", (root() / "data").string(), "--cache",
                            (root() / "cache").string(), "run", (root() / "dump.lua").string(), dumped});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  fs::copy_file(dumped, entry);
  // Makes sure the entry really is a binary chunk, which begins with an escape byte and "Lua".
  // Otherwise the run could fail for another reason and the test would say little about the
  // refusal.
  ASSERT_EQ(orv::test::ReadFile(entry).substr(0, 4), "\x1bLua");
  const auto run = PlayPackage(Pack());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("refusing precompiled chunk '@vanto/VantoScene'"), std::string::npos) << run.err;
}

TEST_F(PlayerPackageTest, AGameThatNeverQuitsRunsUntilTheFrameLimit) {
  // The entry has an Update function but does not call Quit. If --frames were ignored, the run
  // would last until the time limit and return 124 instead of 0.
  const auto run = PlayEntry("return { Update = function() end }", {"--frames", "30"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(PlayerRunTest, TheScriptGetsItsArgumentsPrintsAndWaitsFrames) {
  // The pattern on arg[0] cuts the temp path down to its file name so that the output is the same
  // on each run. "two words" must arrive as one argument, giving a count of 2, and three yields
  // must move the frame counter on by exactly 3.
  const auto run = RunScript(R"(
    print(#arg, arg[1], arg[2], arg[0]:match("script.lua$"))
    local first = Engine.Time.frameCount
    for _ = 1, 3 do coroutine.yield() end
    print(Engine.Time.frameCount - first))",
                             {"one", "two words"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "2\tone\ttwo words\tscript.lua\n3\n");
}

TEST_F(PlayerRunTest, OsExitIsHonouredAfterFlushing) {
  struct Case {
    std::string code;
    int exitCode;
  };
  // Lua maps true to 0 and false to 1, while a number is passed through. The empty case has no
  // exit call and shows that the script otherwise reaches its last print.
  for (const Case& c : std::vector<Case>{{"os.exit(3)", 3}, {"os.exit(true)", 0}, {"os.exit(false)", 1}, {"", 0}}) {
    // The text before the exit has no newline, so it can sit in a buffer when os.exit is called.
    // Finding it on stdout, and the warning on stderr, shows that both were written out before the
    // process ended.
    const auto run =
        RunScript("io.write('before') Engine.Debug.LogWarning('logged first') " + c.code + " print(' after')");
    EXPECT_EQ(run.exitCode, c.exitCode) << c.code;
    EXPECT_EQ(run.out, c.code.empty() ? "before after\n" : "before") << c.code;
    EXPECT_NE(run.err.find("WARNING: logged first"), std::string::npos) << c.code;
  }
}

TEST_F(PlayerRunTest, AFailingScriptExitsNonZeroWithMessageAndTraceback) {
  const auto run = RunScript("local function check(v)\n  error('expected ' .. v)\nend\ncoroutine.yield()\ncheck(7)\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("script.lua:2: expected 7\nstack traceback:"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("in local 'check'"), std::string::npos) << run.err;
  // Without a package there is no bundle manifest to miss: the script's error is the only one.
  EXPECT_EQ(CountLines(run.err, "ERROR:"), 1) << run.err;
}

TEST_F(PlayerRunTest, ASyntaxErrorNamesTheScriptAndLine) {
  const auto run = RunScript("local x = \n\nfunction(");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("script.lua:3:"), std::string::npos) << run.err;
}

TEST_F(PlayerRunTest, AMissingScriptOrAFolderIsBadInput) {
  const std::string missing = (root() / "absent.lua").string();
  const std::string folder = root().string();
  // The two bad paths share the start of the message and differ in the reason. A folder does
  // exist, so it must not be reported as a missing file.
  for (const auto& [script, reason] : std::vector<std::pair<std::string, std::string>>{
           {missing, "no such file"}, {folder, "it is a folder, not a script file"}}) {
    const auto run = Player({"--data", (root() / "data").string(), "run", script});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "orv-player run: cannot read the script [" + script + "]: " + reason + "\n");
  }
}

// RunScript in the fixture passes --platform linux, which would hide the default. This test
// therefore builds its own command line without that option.
TEST_F(PlayerRunTest, WithoutAPackageTheScriptRunsOnADesktopLayout) {
  const std::string script = (root() / "plain.lua").string();
  orv::test::WriteFile(script, "print(Engine.Application.platform)");
  const auto run =
      Player({"--data", (root() / "data").string(), "--cache", (root() / "cache").string(), "run", script});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "LinuxPlayer\n");
  EXPECT_EQ(run.err.find("java"), std::string::npos) << run.err;
}

}  // namespace
