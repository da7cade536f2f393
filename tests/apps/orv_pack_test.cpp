// orv-pack as its users meet it: the one-step build, inspect, and the rules
// every command shares (OUT, value forms, sources), on real folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_process.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using orv::test::ProcessResult;
using orv::test::ReadFile;
using orv::test::RunProcess;
using orv::test::TempDir;
using orv::test::WriteFile;
using Strings = std::vector<std::string>;

// Runs orv-pack under the system's timeout command with a limit of 60 seconds. A hang then comes
// back as exit code 124, which matches none of the codes expected here, so it fails one test
// instead of stalling the whole run.
ProcessResult Pack(const Strings& args) {
  Strings all{"60", ORV_PACK_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return RunProcess("timeout", all);
}

// Same wrapper for the player. The limit matters more here, because a game that does not ask to
// quit keeps running.
ProcessResult Play(const Strings& args) {
  Strings all{"60", ORV_PLAYER_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return RunProcess("timeout", all);
}

// GoogleTest builds a new fixture object for each test, so every test starts from its own temp
// folder and its own copy of the small game. Tests may add links or files to the game without
// affecting one another.
class OrvPackCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The entry script prints a name it gets through require, so the output "played eight-ball"
    // proves that both scripts were packed, found and run. Quit(0) is what ends the run with exit
    // code 0.
    WriteFile(game() / "Lua/BilliardsGameLogic/vanto/VantoScene.lua",
              "print('played ' .. require('rules').name) Engine.Application.Quit(0) return {}");
    WriteFile(game() / "Lua/BilliardsGameLogic/rules.lua", "return { name = 'eight-ball' }");
    // With this file the game has three files, two of them scripts. The counts expected in the
    // tests ("2 scripts", "3 bundles") come from here and change with any file added to SetUp.
    WriteFile(game() / "Config/table.json", "{}");
  }
  fs::path game() const { return dir_ / "game"; }
  fs::path at(const std::string& rel) const { return dir_ / rel; }
  // Extra options go after the default --id and --version. A test can therefore pass --id a second
  // time to try another value, and the later one is what the expected messages quote.
  Strings Build(const std::string& out, const Strings& extra = {}) const {
    Strings args{"build", game().string(), out, "--id", "com.quarvel.orvcheck", "--version", "1.0.0"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }

  TempDir dir_{"orv-pack-cli"};
};

TEST_F(OrvPackCliTest, BuildMakesAPlayablePackageInOneStep) {
  // The file form must come first: both outputs land in made/deep, and the entry count at the end
  // of the loop expects one entry after the first pass and two after the second.
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "folder" : "file");
    // Neither made nor made/deep exists on the first pass, so the build has to create the parents
    // of its output.
    const std::string out = at(folder ? "made/deep/package" : "made/deep/game.apk").string();
    const auto built = Pack(Build(out, folder ? Strings{"--folder"} : Strings{}));
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_EQ(built.err, "");
    // Neither --product nor --version-code is given. The expected line shows what stands in for
    // them: orvcheck, the last part of the identifier, and version code 1.
    EXPECT_EQ(built.out,
              "orv-pack build: 2 scripts encrypted (0 already), 3 bundles of version 1.0.0, package "
              "com.quarvel.orvcheck 1.0.0 (1) of orvcheck in " +
                  out + "\n");

    const auto inspected = Pack({"inspect", out});
    ASSERT_EQ(inspected.exitCode, 0) << inspected.err;
    // The bundle name in this list shows the naming rule: the path is put in lower case, a script
    // gets .bytes added, and each dot becomes -orvdot-. So rules.lua turns into
    // rules-orvdot-lua-orvdot-bytes.
    for (const std::string part : {"identifier: com.quarvel.orvcheck\n", "version: 1.0.0 (code 1)\n",
                                   "product: orvcheck\n", "version 1.0.0, target Android, pipeline orv-pack",
                                   "bundles: 3\n", "  lua/billiardsgamelogic/rules-orvdot-lua-orvdot-bytes  ",
                                   "scripts: 2, all encrypted\n", "file manifest: none\n"})
      EXPECT_NE(inspected.out.find(part), std::string::npos) << part << "\n" << inspected.out;

    // No --platform is passed, so the player has to tell from the path itself whether it was given
    // a package file or a package folder.
    const auto played = Play({"--package", out, "--data", at("data").string(), "--cache", at("cache").string()});
    EXPECT_EQ(played.exitCode, 0) << played.err;
    // Only the first line of output is compared. If there is no newline, find returns npos and
    // substr yields the whole text, so the comparison still works.
    EXPECT_EQ(played.out.substr(0, played.out.find('\n')), "played eight-ball");
    // Nothing but the package is left: no work folders beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(at("made/deep")), fs::directory_iterator()), folder ? 2 : 1);
  }
}

// Every command treats OUT alike: made with its parents, an earlier output of
// the same command replaced, anything else refused (and kept) unless --force,
// never inside its input.
TEST_F(OrvPackCliTest, EveryCommandTreatsOutAlike) {
  // The package command takes finished bundles as input, so they are made once here, before the
  // table below refers to them.
  ASSERT_EQ(Pack({"bundles", game().string(), at("bundles").string(), "--version", "1.0", "--plain-scripts"}).exitCode,
            0);
  // OUT is the second word for package and the third for the other commands. A function from OUT
  // to the full argument list lets one loop drive them all.
  struct Command {
    std::string name;
    std::function<Strings(const std::string& out)> args;
    std::string input;  // the folder OUT must not lie in
  };
  // The lambdas capture by reference and use the fixture's folders. That is fine because they are
  // called only inside this test body.
  const std::vector<Command> commands = {
      {"encrypt",
       [&](const std::string& out) {
         return Strings{"encrypt", game().string(), out};
       },
       game().string()},
      {"bundles",
       [&](const std::string& out) {
         return Strings{"bundles", game().string(), out, "--version", "1.0", "--plain-scripts"};
       },
       game().string()},
      {"package",
       [&](const std::string& out) {
         return Strings{"package",        out,   "--bundles",      at("bundles").string(),
                        "--id",           "a.b", "--version-code", "1",
                        "--version-name", "1.0", "--product",      "P"};
       },
       at("bundles").string()},
      {"build", [&](const std::string& out) { return Build(out); }, game().string()},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.name);
    // The folder out/<command> does not exist yet, so the first run also shows that missing
    // parents are created.
    const std::string out = at("out/" + c.name + "/result").string();
    const auto first = Pack(c.args(out));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // The second run meets the first run's result at the same path and must replace it without
    // --force.
    const auto again = Pack(c.args(out));
    EXPECT_EQ(again.exitCode, 0) << again.err;

    // A file orv-pack did not write stands at OUT. The same path is used for the refusal and then
    // for the forced run, so the check that its text survived must come between the two.
    const std::string taken = at("taken-" + c.name).string();
    WriteFile(taken, "somebody's file");
    const auto refused = Pack(c.args(taken));
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "orv-pack " + c.name + ": " + taken + " exists and is not an output of orv-pack " + c.name +
                               "; remove it, choose another path, or pass --force to replace it\n");
    EXPECT_EQ(ReadFile(taken), "somebody's file");
    Strings forced = c.args(taken);
    forced.push_back("--force");
    EXPECT_EQ(Pack(forced).exitCode, 0);
    // Depending on the command, OUT becomes a folder or a file. The folder test stands first so
    // that ReadFile is called only when the path is not a folder; for a file, changed content
    // shows that it was replaced.
    EXPECT_TRUE(fs::is_directory(taken) || ReadFile(taken) != "somebody's file");

    // Three of the four commands read the same game folder. Checking that not even the parent
    // "nested" was created shows the refusal comes before any writing, and it keeps that input
    // unchanged for the next command.
    const std::string inside = c.input + "/nested/out";
    const auto nested = Pack(c.args(inside));
    EXPECT_EQ(nested.exitCode, 2);
    EXPECT_NE(nested.err.find("must not be the same or lie inside each other"), std::string::npos) << nested.err;
    EXPECT_FALSE(fs::exists(c.input + "/nested"));
  }
}

// Value forms are usage errors that say what form was expected.
TEST_F(OrvPackCliTest, OptionValuesMustHaveTheirForm) {
  struct Case {
    Strings extra;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--id", "orvcheck"}, "--id must be a package identifier such as com.quarvel.orvgame, not 'orvcheck'"},
      {{"--id", "com.1bad"}, "--id must be a package identifier such as com.quarvel.orvgame, not 'com.1bad'"},
      {{"--product", "../evil"}, "--product must be a plain name (no folders, such as OrvGame), not '../evil'"},
      {{"--product", ".."}, "--product must be a plain name (no folders, such as OrvGame), not '..'"},
      {{"--version-name", "one"}, "--version-name must be a version such as 1.0.12 or 1.1-beta, not 'one'"},
      {{"--target", "PlayStation"},
       "--target must be one of Android, iOS, StandaloneLinux64, StandaloneWindows64, StandaloneOSX, not PlayStation"},
      {{"--version", "1.0.x"}, "--version must be two to four numbers separated by dots, such as 1.0.12, not '1.0.x'"},
  };
  // Each bad value is appended to a build command that is otherwise complete, so the value is the
  // only reason to fail. Comparing the whole of stderr also rules out a second message.
  for (const Case& c : cases) {
    Strings args = Build(at("out.apk").string());
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto run = Pack(args);
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_EQ(run.err, "orv-pack: " + c.message + " (see orv-pack build --help)\n");
  }
  // One check covers every bad case, since they share the same output path. It has to come before
  // the good values below, which do write that file.
  EXPECT_FALSE(fs::exists(at("out.apk")));
  // A lone "7" passes here although --version asks for two to four numbers: --version-name has a
  // looser form. From the second pass on, the build also replaces the package left by the pass
  // before.
  for (const std::string good : {"1.0.12", "2.1-beta.3", "7"}) {
    Strings args = Build(at("out.apk").string());
    args.insert(args.end(), {"--version-name", good, "--product", "Orv Check"});
    EXPECT_EQ(Pack(args).exitCode, 0) << good;
  }
}

// Sources: links inside keep their own name, links leaving the folder or to
// folders are refused, an empty folder is an error, plain scripts going into
// bundles are warned about.
TEST_F(OrvPackCliTest, SourcesAreReadTheSameWayInEveryCommand) {
  // The link points to a file inside the game. The bundle must carry the link's name, alias.json,
  // and not the name of its target, table.json.
  fs::create_symlink(game() / "Config/table.json", game() / "Config/alias.json");
  const auto linked = Pack({"bundles", game().string(), at("b1").string(), "--version", "1.0", "--plain-scripts"});
  ASSERT_EQ(linked.exitCode, 0) << linked.err;
  EXPECT_TRUE(fs::is_regular_file(at("b1/config/alias-orvdot-json")));
  // Removed again so that the later steps see just the three files from SetUp.
  fs::remove(game() / "Config/alias.json");

  // The target lies inside the game, yet the link is still refused: what counts is that it leads
  // to a folder.
  fs::create_symlink(game() / "Config", game() / "Folder");
  for (const std::string command : {"bundles", "encrypt"}) {
    Strings args{command, game().string(), at("b2").string()};
    // Encrypt is run without --version, while bundles gets one so that the link stays the only
    // thing to complain about.
    if (command == "bundles") args.insert(args.end(), {"--version", "1.0"});
    const auto run = Pack(args);
    EXPECT_EQ(run.exitCode, 2) << command;
    EXPECT_EQ(run.err, "orv-pack " + command + ": " + (game() / "Folder").string() +
                           " is a link to a folder; links to folders are not followed\n");
  }
  // If this link stayed, the later bundles and encrypt runs on the game folder would be refused as
  // well.
  fs::remove(game() / "Folder");

  // The subfolder makes the point that "empty" means no files at any depth, not a folder without
  // entries.
  fs::create_directories(at("empty/sub"));
  for (const Strings& args :
       {Strings{"bundles", at("empty").string(), at("b3").string(), "--version", "1.0"},
        Strings{"encrypt", at("empty").string(), at("b3").string()},
        Strings{"build", at("empty").string(), at("b3").string(), "--id", "a.b", "--version", "1.0"}}) {
    const auto run = Pack(args);
    EXPECT_EQ(run.exitCode, 2) << args[0];
    EXPECT_NE(run.err.find(at("empty").string() + " holds no files\n"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(at("b3")));
  }

  // Plain scripts are a warning and not an error, hence exit code 0 with text on stderr. The JSON
  // file is not counted among the scripts.
  const auto plain = Pack({"bundles", game().string(), at("b4").string(), "--version", "1.0"});
  EXPECT_EQ(plain.exitCode, 0);
  EXPECT_EQ(plain.err,
            "orv-pack bundles: warning: 2 scripts go into the bundles as plain text "
            "(Lua/BilliardsGameLogic/rules.lua, Lua/BilliardsGameLogic/vanto/VantoScene.lua); encrypt them first with "
            "orv-pack encrypt, or pass --plain-scripts if that is meant\n");
  // Encrypting first and bundling the result must leave stderr empty, which shows that bundles
  // recognises scripts that are already encrypted.
  ASSERT_EQ(Pack({"encrypt", game().string(), at("encrypted").string()}).exitCode, 0);
  const auto encrypted = Pack({"bundles", at("encrypted").string(), at("b5").string(), "--version", "1.0"});
  EXPECT_EQ(encrypted.exitCode, 0);
  EXPECT_EQ(encrypted.err, "");

  // Here inspect gets a single bundle file. The listing gives the asset path in its original case,
  // unlike the bundle's file name, and 30 bytes is the exact length of the text SetUp wrote to
  // rules.lua.
  const auto inspected =
      Pack({"inspect", (at("b4") / "lua/billiardsgamelogic/rules-orvdot-lua-orvdot-bytes").string()});
  EXPECT_EQ(inspected.exitCode, 0) << inspected.err;
  EXPECT_NE(inspected.out.find("  Assets/Bundles/Lua/BilliardsGameLogic/rules.lua.bytes  text  30 bytes  PLAIN-TEXT "
                               "script\n"),
            std::string::npos)
      << inspected.out;
  const auto folder = Pack({"inspect", at("b5").string()});
  EXPECT_NE(folder.out.find("bundle folder: " + at("b5").string() + "\n"), std::string::npos) << folder.out;
  EXPECT_NE(folder.out.find("scripts: 2, all encrypted\n"), std::string::npos) << folder.out;
}

// A folder where a file is expected, and inputs that are nothing orv-pack made.
TEST_F(OrvPackCliTest, WrongKindsOfInputAreBadInput) {
  // An ordinary text file, used below both as something to inspect and as a bundle folder that is
  // really a file.
  WriteFile(at("notes.txt"), "not a zip");
  const std::vector<std::pair<Strings, std::string>> cases = {
      {{"bundles", game().string(), at("b").string(), "--version", "1.0", "--deps", game().string()},
       "orv-pack bundles: " + game().string() + " is a folder, not a file\n"},
      {{"inspect", game().string()},
       "orv-pack inspect: " + game().string() +
           " is a folder but neither a package folder (it has no orv-package.properties) nor a bundle folder (it "
           "has no OrvAssetBundleMainManifest.json)\n"},
      {{"inspect", at("notes.txt").string()},
       "orv-pack inspect: " + at("notes.txt").string() + " is neither a package file nor a bundle: "},
      {{"inspect", at("none").string()}, "orv-pack inspect: " + at("none").string() + " does not exist\n"},
      {{"package", at("p.apk").string(), "--bundles", at("notes.txt").string(), "--id", "a.b", "--version-code", "1",
        "--version-name", "1", "--product", "P"},
       "orv-pack package: the bundle folder " + at("notes.txt").string() + " is not a folder\n"},
  };
  for (const auto& [args, message] : cases) {
    const auto run = Pack(args);
    EXPECT_EQ(run.exitCode, 2) << message;
    // Only the start is compared, because the message for notes.txt ends with a colon and goes on
    // with a detail not fixed here. The newline count below still holds every case to a single
    // line.
    EXPECT_EQ(run.err.substr(0, message.size()), message);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

}  // namespace
