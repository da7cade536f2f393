// A hot update end to end against nginx: the demo's second version laid out
// by orv-pack update, fetched by `orv-player update` (and by a game's own
// script through `orv-player run`), then played, on both package forms.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "nginx_server.h"
#include "player_fixture.h"

namespace {

using namespace orv::test::player;
using orv::test::NginxServer;
using orv::test::ReadFile;

// Builds a second version of the demo's content, serves it with nginx, lets the player fetch and
// install it, and then checks the installed files and what the next start plays.
// BuildSecondVersion prepares the server folder and has to finish before the server starts on it.
// DataArgs ties a run to a named data and cache folder; an update and the play after it must use
// the same name, or the play would not see what was installed. LastLine picks out the final state
// that a run prints to stdout. The last test needs no server, as it covers refused arguments and
// an address that cannot be reached.
class PlayerUpdateTest : public PlayerPackageTest {
 protected:
  // The demo with the newer files of demo/update/, as an update server folder.
  fs::path BuildSecondVersion() {
    const fs::path content = root() / "content";
    fs::copy(ORV_DEMO_DIR "/assets-encrypted", content, fs::copy_options::recursive);
    // Keeps the stamp file out of the content handed to the packer below.
    fs::remove(content / ".stamp");
    for (const Strings& args :
         {Strings{"encrypt", "--force", ORV_SOURCE_DIR "/demo/update", (root() / "overlay").string()}}) {
      const auto made = RunProcess(ORV_PACK_EXE, args);
      EXPECT_EQ(made.exitCode, 0) << made.err;
    }
    // Lays the newer files over the copied ones. Without overwrite_existing, fs::copy would throw
    // at the first file present in both.
    fs::copy(root() / "overlay", content, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The order matters: the second command reads the bundles2 folder that the first one writes.
    // Both are given the same version.
    for (const Strings& args :
         {Strings{"bundles", content.string(), (root() / "bundles2").string(), "--version", "1.0.1"},
          Strings{"update", (root() / "bundles2").string(), (root() / "server").string(), "--version", "1.0.1"}}) {
      const auto made = RunProcess(ORV_PACK_EXE, args);
      EXPECT_EQ(made.exitCode, 0) << made.err;
    }
    return root() / "server";
  }
  Strings DataArgs(const std::string& name) const {
    return {"--data", (root() / name).string(), "--cache", (root() / (name + "-cache")).string()};
  }
  static std::string LastLine(const std::string& out) {
    std::string text = out;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // With no newline left, the whole text is the last line. Otherwise it starts after the last
    // newline: "a\nb\n" is trimmed to "a\nb", the newline is at 1, and the text from 2 on is "b".
    // Empty output gives an empty string.
    return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  }
};

TEST_F(PlayerUpdateTest, AnUpdateDownloadedAndInstalledIsWhatTheNextStartPlaysOnBothPackageForms) {
  NginxServer nginx({.root = BuildSecondVersion()});
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  int n = 0;
  for (Strings form : DemoForms()) {
    // Each package form gets folders of its own (data0 and data0-cache, then data1), so an update
    // installed for one form cannot make the next one pass.
    const std::string data = "data" + std::to_string(n++);
    Strings update = {"update", "--url", nginx.Url()};
    update.insert(update.end(), form.begin(), form.end());
    for (const auto& a : DataArgs(data)) update.push_back(a);
    const auto run = Player(update);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(LastLine(run.out), "DownloadFinished") << run.out;
    EXPECT_NE(run.err.find("orv-player update: 100% ("), std::string::npos) << run.err;
    const fs::path product = root() / data / "OrvDemo";
    EXPECT_TRUE(fs::exists(product / "Updates/OrvProjectMainManifest.json"));
    EXPECT_TRUE(fs::exists(product / "Updates/OrvAssetBundleMainManifest.json"));
    EXPECT_TRUE(fs::is_empty(product / "UpdatesTemporary")) << "the move empties the temporary folder";

    // Plays with the data folder just updated and no URL, so the newer content can come from the
    // installed files alone.
    Strings play = form;
    for (const auto& a : DataArgs(data)) play.push_back(a);
    play.push_back("-v");
    const auto played = Player(play);
    EXPECT_EQ(played.exitCode, 0) << played.err;
    EXPECT_NE(played.err.find("[VantoScene]:content version 1.0.1"), std::string::npos) << played.err;

    // Installed: a second update finds nothing to fetch and installs nothing new.
    const auto again = Player(update);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(LastLine(again.out), "DownloadFinished");
    EXPECT_EQ(again.err.find("orv-player update: 100%"), std::string::npos) << "nothing counted: " << again.err;
  }
}

TEST_F(PlayerUpdateTest, AGamesOwnScriptUpdatesThroughTheScriptInterface) {
  NginxServer nginx({.root = BuildSecondVersion()});
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  Strings args = {"--package", ORV_DEMO_DIR "/package"};
  for (const auto& a : DataArgs("data")) args.push_back(a);
  args.insert(args.end(), {"run", ORV_SOURCE_DIR "/tests/apps/scripts/update_game.lua", nginx.Url()});
  const auto run = Player(args);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(LastLine(run.out), "DownloadFinished") << run.out;
  // Every file of the demo's second version, however many the demo has.
  const std::size_t files = run.out.rfind("files ");
  ASSERT_NE(files, std::string::npos) << run.out;
  std::size_t done = 0, total = 0;
  // The result 2 counts the converted numbers; sscanf does not report whether the text after the
  // second one matched. The check above must come first, since npos is no usable offset.
  ASSERT_EQ(std::sscanf(run.out.c_str() + files, "files %zu of %zu, bytes ", &done, &total), 2) << run.out;
  EXPECT_EQ(done, total) << run.out;
  // Equality alone would also hold for 0 of 0, so a least number of files is asked for as well.
  EXPECT_GE(total, 10u) << run.out;
  EXPECT_NE(run.out.find("progress 1.00"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(root() / "data/OrvDemo/Updates/OrvAssetBundleMainManifest.json"));
  const std::string journal = ReadFile(root() / "data/OrvIORecord.txt");
  EXPECT_EQ(journal, "{\"OpInfoDict\":{}}") << "the move's record is gone once it is done";
}

TEST_F(PlayerUpdateTest, BadInputExitsTwoAndAFailedRunOne) {
  const Strings package = {"--package", ORV_DEMO_DIR "/package"};
  struct Case {
    Strings args;
    int code;
    const char* err;
  };
  // The second and third cases lack a package too, yet the error is about the URL or --tasks:
  // those values are checked before the missing package is reported.
  const Case cases[] = {
      {{"update"}, 2, "--url is required"},
      {{"update", "--url", "ftp://example/x"}, 2, "is not an http:// or https:// URL"},
      {{"update", "--url", "http://127.0.0.1:1", "--tasks", "0"}, 2, "--tasks"},
      {{"update", "--url", "http://127.0.0.1:1"}, 2, "update needs --package"},
  };
  for (const Case& c : cases) {
    const auto run = Player(c.args);
    EXPECT_EQ(run.exitCode, c.code) << c.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
  // A well-formed command whose server does not answer, so it gets past the argument checks and
  // fails while running: exit code 1 instead of 2.
  Strings unreachable = {"update", "--url", "http://127.0.0.1:1/up"};
  unreachable.insert(unreachable.end(), package.begin(), package.end());
  for (const auto& a : DataArgs("data")) unreachable.push_back(a);
  const auto failed = Player(unreachable);
  EXPECT_EQ(failed.exitCode, 1) << failed.err;
  EXPECT_EQ(LastLine(failed.out), "LoadManifestFailed") << failed.out;
  EXPECT_NE(failed.err.find("GetStringAsync url[http://127.0.0.1:1/up/OrvProjectMainManifest.json]"), std::string::npos)
      << failed.err;
  // A failed fetch must not leave a manifest in the update folder.
  EXPECT_FALSE(fs::exists(root() / "data/OrvDemo/Updates/OrvProjectMainManifest.json"));
}

}  // namespace
