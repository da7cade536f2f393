#pragma once
// orv-player and orv-pack run as programs: a game packed the way its
// developers pack one, in a temp folder, then played.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "run_process.h"
#include "test_support.h"

namespace orv::test::player {

namespace fs = std::filesystem;
using orv::test::ProcessResult;
using orv::test::RunProcess;
using orv::test::TempDir;
using Strings = std::vector<std::string>;

// Longer than any run here takes; a run that hangs ends with 124.
constexpr const char* kRunLimitSeconds = "60";
constexpr int kHung = 124;

inline ProcessResult Player(const Strings& args) {
  Strings all{kRunLimitSeconds, ORV_PLAYER_EXE};
  all.insert(all.end(), args.begin(), args.end());
  return RunProcess("timeout", all);
}

inline int CountLines(const std::string& text, const std::string& prefix) {
  int count = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (text.compare(start, prefix.size(), prefix) == 0) ++count;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return count;
}

// A game made the way its developers make one: script files packed into
// bundles by orv-pack, the bundles built into an installed package folder.
class PlayerPackageTest : public ::testing::Test {
 protected:
  void WriteScript(const std::string& resourcePath, const std::string& text) {
    orv::test::WriteFile(root() / "src" / resourcePath, text);
  }
  std::string Pack() {
    const auto bundles = RunProcess(ORV_PACK_EXE, {"bundles", (root() / "src").string(), (root() / "bundles").string(),
                                                   "--version", "1.0.0", "--plain-scripts"});
    EXPECT_EQ(bundles.exitCode, 0) << bundles.err;
    const std::string package = (root() / "package").string();
    const auto made = RunProcess(
        ORV_PACK_EXE, {"package", package, "--bundles", (root() / "bundles").string(), "--id", "com.quarvel.orvcheck",
                       "--version-code", "3", "--version-name", "1.0.0", "--product", "OrvCheck", "--folder"});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return package;
  }
  ProcessResult PlayEntry(const std::string& entry, const Strings& extra = {}) {
    WriteScript("Lua/BilliardsGameLogic/vanto/VantoScene.lua", entry);
    return PlayPackage(Pack(), extra);
  }
  ProcessResult PlayPackage(const std::string& package, const Strings& extra = {}) {
    Strings args{"--package",  package,
                 "--platform", "linux",
                 "--data",     (root() / "data").string(),
                 "--cache",    (root() / "cache").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return Player(args);
  }
  // The demo's package as a folder and as a package file, each played as what it is.
  static std::vector<Strings> DemoForms() {
    return {Strings{"--package", ORV_DEMO_DIR "/package"}, Strings{"--package", ORV_DEMO_DIR "/package.apk"}};
  }
  ProcessResult PlayDemo(Strings args) {
    args.insert(args.end(), {"--data", (root() / "data").string(), "--cache", (root() / "cache").string(), "-v"});
    return Player(args);
  }
  // `run` of a script that quits at once, with no package at all.
  ProcessResult RunScriptWithoutPackage(const Strings& extra = {}) {
    const std::string script = (root() / "quit.lua").string();
    orv::test::WriteFile(script, "coroutine.yield()");
    Strings args{"--data", (root() / "data").string(), "--cache", (root() / "cache").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"run", script});
    return Player(args);
  }
  // A fresh folder for the next game.
  void NewRoot() { dir_ = std::make_unique<TempDir>("orv-player-test"); }
  fs::path root() const { return dir_->path(); }

 private:
  std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>("orv-player-test");
};

class PlayerRunTest : public PlayerPackageTest {
 protected:
  ProcessResult RunScript(const std::string& text, const Strings& args = {}) {
    const std::string script = (root() / "script.lua").string();
    orv::test::WriteFile(script, text);
    Strings all{"--platform", "linux", "--data", (root() / "data").string(), "--cache", (root() / "cache").string(),
                "run",        script};
    all.insert(all.end(), args.begin(), args.end());
    return Player(all);
  }
};

}  // namespace orv::test::player
