/*
 * Checks orv-pack from two sides. Some tests open bundles and packages that the build has already
 * made under the binary tree and read them back with the engine's own loaders; these need the
 * build step to have run first. Others start the program through a shell, then compare its exit
 * code, its two outputs and the files it leaves in a temporary folder. Inputs come from the game
 * source tree, which is copied before a run works on it or a test alters it.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "asset_fixtures.h"
#include "assets/OrvAssetBundleManifest.h"
#include "assets/OrvAssetConsts.h"
#include "engine/asset_bundle.h"
#include "engine/package_archive.h"
#include "engine/package_identity.h"
#include "engine/text_asset.h"

namespace {

namespace fs = std::filesystem;
using engine::LogLevel;
using engine::TextAsset;
using orv::test::LogCapture;
using orv::test::TempDir;

constexpr std::string_view kManifest = OrvAssetConsts::OrvAssetBundleMainManifest;

// Outcome of a single run. exit_code is -1 when the shell did not end by a normal exit, so a test
// expecting 0 or 2 fails then as well.
struct RunResult {
  int exit_code;
  std::string out;
  std::string err;
};

// Runs orv-pack with the arguments (each quoted), capturing both outputs.
RunResult RunPack(const std::vector<std::string>& args) {
  // The capture files get a folder of their own, apart from the test's folder, so they don't show
  // up when a test searches that folder for leftovers.
  const TempDir capture("orv-pack-run");
  // Single quotes keep the shell from splitting paths at spaces or expanding characters in them.
  // An argument must therefore contain no single quote itself.
  auto quoted = [](const std::string& text) { return std::string(1, '\'').append(text).append(1, '\''); };
  std::string command = quoted(orv::test::BinaryPath("apps/orv-pack/orv-pack").string());
  for (const std::string& arg : args) command.append(" ").append(quoted(arg));
  command.append(" >").append(quoted((capture / "out").string()));
  command.append(" 2>").append(quoted((capture / "err").string()));
  // std::system gives a wait status, not the exit code, so the macros below must unpack it before
  // a test can compare it with 2.
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, orv::test::ReadFile(capture / "out"),
          orv::test::ReadFile(capture / "err")};
}

// Lower-case hex, the form the manifest hash is compared with. MD5 yields 16 bytes, hence the
// fixed buffer and a result of 32 characters.
std::string Md5Hex(const std::string& bytes) {
  unsigned char digest[16];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  std::ostringstream hex;
  // High half first, so the byte 0xa7 gives index 10, 'a', and then index 7, '7'. Both digits are
  // written even for small bytes: 0x05 becomes "05".
  for (unsigned char b : digest) hex << "0123456789abcdef"[b >> 4] << "0123456789abcdef"[b & 15];
  return hex.str();
}

fs::path GameSource() { return orv::test::SourcePath("tests/data/assets/game"); }

// Every file below folder, by path, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& folder) {
  // A sorted map makes two trees comparable with ==, whatever order the directory is walked in.
  // Empty folders leave no entry, so a difference in them goes unnoticed.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).generic_string()] = orv::test::ReadFile(entry.path());
  return files;
}

// Names in folder that are not in expected (temporary or partial output).
std::vector<std::string> Leftovers(const fs::path& folder, const std::set<std::string>& expected) {
  // Looks at direct children and does not descend. An expected name that is absent is not reported
  // either; tests that care check for it separately.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (!expected.contains(entry.path().filename().string())) names.push_back(entry.path().filename().string());
  return names;
}

TEST(OrvPackTest, BuildTimeBundlesCarryTheVersionDependenciesAndContentHashes) {
  const fs::path bundles = orv::test::BinaryPath("tests/assets/game-bundles");
  const auto manifest = OrvAssetBundleManifest::FromJSON(orv::test::ReadFile(bundles / kManifest));
  EXPECT_EQ(manifest.ABVersion(), "1.2.3");
  EXPECT_EQ(manifest.Pipeline(), "orv-pack");
  EXPECT_EQ(manifest.BuildTarget(), "Android");
  // Names are the source paths in lower case with each dot written as "-orvdot-":
  // Config/table.json becomes config/table-orvdot-json. Scripts get ".bytes" added first, so
  // rules.lua ends in "-orvdot-lua-orvdot-bytes". The comparison is on vectors, so the order
  // counts too.
  EXPECT_EQ(
      manifest.GetAllAssetBundles(),
      (std::vector<std::string>{"config/table-orvdot-json", "lua/billiardsgamelogic/rules-orvdot-lua-orvdot-bytes",
                                "lua/luapart/vanto/vantoscene-orvdot-lua-orvdot-bytes"}));
  EXPECT_EQ(
      manifest.GetAllDependencies("lua/luapart/vanto/vantoscene-orvdot-lua-orvdot-bytes"),
      (std::vector<std::string>{"lua/billiardsgamelogic/rules-orvdot-lua-orvdot-bytes", "config/table-orvdot-json"}));
  // The manifest hash must be the MD5 of the finished bundle file as it lies on disk, not of the
  // source asset inside it.
  for (const std::string& name : manifest.GetAllAssetBundles())
    EXPECT_EQ(manifest.GetAssetBundleHash(name).ToString(), Md5Hex(orv::test::ReadFile(bundles / name))) << name;

  // Inside the bundle the asset keeps the upper and lower case of its source path, while the
  // bundle's file name does not.
  const auto bundle = engine::AssetBundle::LoadFromFile((bundles / "config/table-orvdot-json").string());
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->GetAllAssetNames(), std::vector<std::string>{"Assets/Bundles/Config/table.json"});
}

TEST(OrvPackTest, TheBuildTimeFolderPackageServesTheGameThroughTheAssetModule) {
  orv::test::LogSwitchesOn switches;
  orv::test::AppScope app;
  // Takes a copy of the current layout and changes one path, so the other paths that are set up
  // stay as they are. This has to happen before InitModule, so that the module starts with the
  // packed assets in place.
  auto layout = engine::Application::Layout();
  layout.streaming_assets_path = orv::test::BinaryPath("tests/assets/game-package/assets").string();
  engine::Application::SetLayout(layout);
  std::string error;
  const auto identity =
      engine::ReadPackageIdentity(orv::test::BinaryPath("tests/assets/game-package").string(), &error);
  EXPECT_EQ(identity, orv::test::TestIdentity()) << error;

  auto module = std::make_shared<OrvAssetModule>();
  module->InitModule();
  std::optional<std::string> version;
  EXPECT_TRUE(module->TryGetAssetBundleVersion(kManifest, version));
  EXPECT_EQ(version, "1.2.3");
  // Capturing starts after the module is set up, so the line checked below comes from the asset
  // request and not from initialisation.
  LogCapture log;
  const auto scene = module->GetAsset<TextAsset>("Lua/LuaPart/vanto/VantoScene.lua", std::nullopt);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->text(), orv::test::ReadFile(GameSource() / "Lua/LuaPart/vanto/VantoScene.lua"));
  // The request named just the script. This line shows that the bundle it depends on, listed in
  // the packed manifest, was loaded along with it.
  EXPECT_TRUE(log.HasSubstring("LoadOneBundle(assetBundleName[config/table-orvdot-json])"));
  const auto table = module->GetAsset("Config/table.json", "Config/table.json", nullptr);
  ASSERT_TRUE(table);
}

TEST(OrvPackTest, TheBuildTimeZipPackageHoldsTheBundlesAndTheIdentity) {
  const fs::path apk = orv::test::BinaryPath("tests/assets/game.apk");
  std::string error;
  EXPECT_EQ(engine::ReadPackageIdentity(apk.string(), &error), orv::test::TestIdentity()) << error;
  // PathInAssets turns the archive and a name below its assets folder into a path that
  // LoadFromFile accepts, so the bundle is opened by way of the zip file.
  const auto bundle = engine::AssetBundle::LoadFromFile(engine::PackageArchive::PathInAssets(
      apk.string(), "OrvBundles/lua/billiardsgamelogic/rules-orvdot-lua-orvdot-bytes"));
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("Assets/Bundles/Lua/BilliardsGameLogic/rules.lua.bytes")->text(),
            orv::test::ReadFile(GameSource() / "Lua/BilliardsGameLogic/rules.lua"));
  // ReadEntry takes the full entry name, so "assets/" is spelled out here, unlike in the
  // PathInAssets call above.
  EXPECT_TRUE(
      engine::PackageArchive::ReadEntry(apk.string(), "assets/OrvBundles/OrvAssetBundleMainManifest.json", &error));
  engine::PackageArchive::CloseAll();
}

TEST(OrvPackTest, RunsAreReproducibleAndReplaceTheWholeOutput) {
  const TempDir dir("orv-pack");
  // A private copy, because a source file is deleted further down.
  fs::copy(GameSource(), dir / "src", fs::copy_options::recursive);
  const auto first = RunPack({"bundles", (dir / "src").string(), (dir / "out").string(), "--version", "1.0"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.out, "orv-pack bundles: 3 bundles, version 1.0, in " + (dir / "out").string() + "\n");
  const auto before = Tree(dir / "out");
  ASSERT_EQ(RunPack({"bundles", (dir / "src").string(), (dir / "out").string(), "--version", "1.0"}).exit_code, 0);
  EXPECT_EQ(Tree(dir / "out"), before) << "the same input gives the same bytes";

  // With one source gone, a second run into the same folder must also drop the bundle made from
  // it. Merging new files into the old output would leave config/table-orvdot-json behind.
  fs::remove(dir / "src/Config/table.json");
  ASSERT_EQ(RunPack({"bundles", (dir / "src").string(), (dir / "out").string(), "--version", "1.1"}).exit_code, 0);
  EXPECT_FALSE(fs::exists(dir / "out/config/table-orvdot-json"));
  // Checks beside the output folder, where a run could have left a temporary sibling.
  EXPECT_EQ(Leftovers(dir.path(), {"src", "out"}), std::vector<std::string>{});

  const auto package = RunPack({"package", (dir / "p.apk").string(), "--bundles", (dir / "out").string(), "--id", "a.b",
                                "--version-code", "1", "--version-name", "1.1", "--product", "P"});
  ASSERT_EQ(package.exit_code, 0) << package.err;
  // Same target file and options, except for the version code. Reading 2 back below proves that
  // the existing package was replaced, not kept.
  const auto again = RunPack({"package", (dir / "p.apk").string(), "--bundles", (dir / "out").string(), "--id", "a.b",
                              "--version-code", "2", "--version-name", "1.1", "--product", "P"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  std::string error;
  EXPECT_EQ(engine::ReadPackageIdentity((dir / "p.apk").string(), &error)->version_code, 2);
  EXPECT_EQ(Leftovers(dir.path(), {"src", "out", "p.apk"}), std::vector<std::string>{});
}

TEST(OrvPackTest, BadInputGivesOneLineExitTwoAndLeavesNothingBehind) {
  const TempDir dir("orv-pack-bad");
  fs::copy(GameSource(), dir / "good", fs::copy_options::recursive);
  // Two paths that differ in case alone fall together once lowered to a bundle name. The file
  // system must be case-sensitive here, or the second write would replace the first file.
  orv::test::WriteFile(dir / "dup/Lua/Main.lua", "a");
  orv::test::WriteFile(dir / "dup/lua/main.lua", "b");
  // UI maps to a bundle file named ui, while ui/panel.txt needs a folder named ui. One output path
  // can't be both.
  orv::test::WriteFile(dir / "clash/UI", "a file");
  orv::test::WriteFile(dir / "clash/ui/panel.txt", "a file in a folder of the same name");
  fs::create_directories(dir / "outside");
  // The folder is made first since create_symlink does not create parents. The test wants the link
  // refused by where it leads; the target's content plays no part.
  fs::create_symlink("/etc/passwd", dir / "outside/passwd.txt");
  orv::test::WriteFile(dir / "deps-unknown.json", R"({"Lua/LuaPart/vanto/VantoScene.lua": ["Lua/none.lua"]})");
  orv::test::WriteFile(dir / "deps-cycle.json",
                       R"({"Config/table.json": ["Lua/BilliardsGameLogic/rules.lua"],
                           "Lua/BilliardsGameLogic/rules.lua": ["Config/table.json"]})");
  orv::test::WriteFile(dir / "deps-bad.json", "[1]");
  // An existing folder that holds something other than packed output, used below as OUT to show
  // that the program refuses to replace it.
  orv::test::WriteFile(dir / "taken/notes.txt", "somebody's folder");
  orv::test::WriteFile(dir / "no-manifest/a", "a");
  // Valid JSON that names a bundle with no file beside it, in contrast to the next input, which
  // breaks off in the middle.
  orv::test::WriteFile(dir / "short-manifest" / kManifest, R"({"Details": {"gone": {}}})");
  orv::test::WriteFile(dir / "broken-manifest" / kManifest, R"({"Details": )");
  // Names everything created above. "out" and "out.apk" are absent on purpose: a failing run that
  // creates either is reported as a leftover. A new input made in this folder must be added here
  // as well.
  const std::set<std::string> inputs = {
      "good",          "dup",   "clash",       "outside",        "deps-unknown.json", "deps-cycle.json",
      "deps-bad.json", "taken", "no-manifest", "short-manifest", "broken-manifest"};
  const std::string good = (dir / "good").string();
  const std::string out = (dir / "out").string();
  auto package = [&](const std::string& bundles, const std::string& code) {
    return std::vector<std::string>{
        "package", (dir / "out.apk").string(), "--bundles", bundles,     "--id", "a.b", "--version-code",
        code,      "--version-name",           "1",         "--product", "P"};
  };

  struct Case {
    std::vector<std::string> args;
    std::string message;  // part of the one line
  };
  // The last case pairs a bad version code with a manifest that would fail too, and expects the
  // version code message. That fixes the order: the option is checked before the manifest's
  // bundles are.
  const std::vector<Case> cases = {
      {{"bundles", (dir / "none").string(), out, "--version", "1.0"}, "does not exist"},
      {{"bundles", (dir / "dup").string(), out, "--version", "1.0"},
       "both map to the bundle lua/main-orvdot-lua-orvdot-bytes"},
      {{"bundles", (dir / "clash").string(), out, "--version", "1.0"}, "would also be a folder of ui/panel-orvdot-txt"},
      {{"bundles", (dir / "outside").string(), out, "--version", "1.0"},
       "outside/passwd.txt is a link that leads outside SRC (to /etc/passwd)"},
      {{"bundles", good, out, "--version", "1"}, "--version must be two to four numbers separated by dots"},
      {{"bundles", good, out, "--version", "1.0", "--deps", (dir / "deps-unknown.json").string()},
       "names Lua/none.lua"},
      {{"bundles", good, out, "--version", "1.0", "--deps", (dir / "deps-cycle.json").string()}, "makes a cycle"},
      {{"bundles", good, out, "--version", "1.0", "--deps", (dir / "deps-bad.json").string()}, "is not a JSON object"},
      {{"bundles", good, out, "--version", "1.0", "--deps", (dir / "none.json").string()}, "cannot read"},
      {{"bundles", good, (dir / "taken").string(), "--version", "1.0"}, "is not an output of orv-pack bundles"},
      {{"bundles", good}, "OUT is required"},
      {package((dir / "none").string(), "1"), "does not exist"},
      {package((dir / "no-manifest").string(), "1"), "has no OrvAssetBundleMainManifest.json"},
      {package((dir / "short-manifest").string(), "1"), "names the bundle gone"},
      {package((dir / "broken-manifest").string(), "1"), "OrvAssetBundleManifest:"},
      {package((dir / "short-manifest").string(), "-1"),
       "--version-code must be a whole number between 0 and 2147483647, not -1"},
  };
  for (const Case& c : cases) {
    const auto result = RunPack(c.args);
    EXPECT_EQ(result.exit_code, 2) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // The first newline must be the last character: for "bad\n" both sides are 3. With empty
    // output both sides wrap to npos and this check passes, but the message search above has then
    // failed already.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    EXPECT_EQ(Leftovers(dir.path(), inputs), std::vector<std::string>{}) << c.message;
  }
  // The refused run must also have left the folder's content alone, which a listing of names can't
  // show.
  EXPECT_EQ(orv::test::ReadFile(dir / "taken/notes.txt"), "somebody's folder");
}

TEST(OrvPackTest, HelpExitsCleanly) {
  // Help counts as success and goes to standard output, unlike the errors above, which are looked
  // for on standard error.
  for (const char* command : {"bundles", "package"}) {
    const auto result = RunPack({command, "--help"});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.out.find("Usage:"), std::string::npos);
  }
}

}  // namespace
