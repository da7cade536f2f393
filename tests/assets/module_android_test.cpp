/*
 * Runs the asset module against a real package zip laid out the Android way. A test writes the zip
 * first, then calls InitModule, which reads the manifest through the Java side, and finally asks
 * for assets that the engine opens inside the same zip. Between them the cases cover a working
 * start, the order of inner folders, a package that does not exist and one without a manifest. The
 * last two differ in their log line, since only the absent package raises a Java error.
 */
#include <gtest/gtest.h>

#include "asset_fixtures.h"
#include "assets/OrvAssetBundleMgr.h"
#include "assets/OrvAssetConsts.h"
#include "engine/text_asset.h"
#include "java/java_error.h"

namespace {

using engine::LogLevel;
using engine::TextAsset;
using orv::test::LogCapture;

constexpr std::string_view kManifest = OrvAssetConsts::OrvAssetBundleMainManifest;

// The Android form: the package is a zip file, its manifest is read through the
// Java plug-in and its bundles by the engine from "<package>!assets/...".
class AndroidModuleTest : public ::testing::Test {
 protected:
  using Files = std::map<std::string, std::vector<std::uint8_t>>;

  // Builds the same two bundles around whatever manifest text a test passes in. The script depends
  // on "lib" only if that manifest says so.
  static Files GamePackage(const std::string& manifest) {
    return {
        {"OrvBundles/OrvAssetBundleMainManifest.json", orv::test::Bytes(manifest)},
        {"OrvBundles/lua/luapart/vanto/vantoscene-orvdot-lua-orvdot-bytes",
         orv::test::BundleBytes({{"Assets/Bundles/Lua/LuaPart/vanto/VantoScene.lua.bytes", "return 'vanto'"}})},
        {"OrvBundles/lib", orv::test::BundleBytes({{"Assets/Bundles/lib", "lib"}})},
    };
  }
  // The result of the Try call is dropped on purpose: without a held manifest the version simply
  // stays empty.
  std::optional<std::string> HeldVersion() const {
    std::optional<std::string> version;
    module_->TryGetAssetBundleVersion(kManifest, version);
    return version;
  }

  // Built in this order and destroyed in reverse: the module is created under the Android layout,
  // and the fixture lets go of it before AppScope restores the old layout and closes the archives.
  orv::test::LogSwitchesOn switches_;
  orv::test::AppScope app_{engine::RuntimePlatform::Android};
  std::shared_ptr<OrvAssetModule> module_ = std::make_shared<OrvAssetModule>();
};

TEST_F(AndroidModuleTest, StartsFromThePackageArchive) {
  orv::test::WritePackageZip(
      app_.PackageZipPath(),
      GamePackage(R"({"ABVersion": "3.0", "Details": {"lua/luapart/vanto/vantoscene-orvdot-lua-orvdot-bytes":
                                                        {"ABHash": "", "Dependencies": ["lib"]}}})"));
  LogCapture log;
  module_->InitModule();
  EXPECT_EQ(HeldVersion(), "3.0");
  EXPECT_TRUE(log.Has(
      LogLevel::Info,
      "[OrvAssetModule]:TryLoadOrvAssetBundleManifestAtInnerPath Android OrvAssetBundleMainManifest.json succeed"));

  orv::test::GameScope game(module_);
  const auto script = OrvAssetBundleMgr::GetAssetByPath<TextAsset>("Lua/LuaPart/vanto/VantoScene.lua");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->text(), "return 'vanto'");
  const std::string package = app_.PackageZipPath().string();
  // The script was requested, not "lib", so this line shows that the manifest's dependency was
  // followed. The path has "!assets", without the slash found in the streaming-assets path.
  EXPECT_TRUE(log.Has(LogLevel::Warning,
                      "[OrvLoadAssetFromAssetBundlePolicy]:TryLoadOneBundleAtInnerPath: Load "
                      "AssetBundle[lib] at innerBundlePath[" +
                          package + "!assets/OrvBundles/lib]"));
}

TEST_F(AndroidModuleTest, APackageManifestWithAByteOrderMarkReads) {
  // Covers the mark on the Java reading path, which the manifest's own tests do not touch.
  orv::test::WritePackageZip(app_.PackageZipPath(),
                             GamePackage(std::string("\xEF\xBB\xBF") + R"({"ABVersion": "3.1"})"));
  module_->InitModule();
  EXPECT_EQ(HeldVersion(), "3.1");
}

TEST_F(AndroidModuleTest, FilesMissingFromTheFirstInnerFolderAreLookedForInTheNext) {
  orv::test::WritePackageZip(app_.PackageZipPath(), GamePackage(R"({"ABVersion": "3.2"})"));
  // Passing true puts "Patches" in front of "OrvBundles". The zip has nothing under it, so
  // manifest and bundle both have to fall through to the second folder.
  module_->AddInnerSearchPath("Patches", true);
  LogCapture log;
  module_->InitModule();
  EXPECT_EQ(HeldVersion(), "3.2");
  const auto lib = module_->GetAsset("lib", "x", nullptr);
  ASSERT_TRUE(lib);
  EXPECT_TRUE(log.Has(LogLevel::Info,
                      "[OrvLoadAssetFromAssetBundlePolicy]:TryLoadOneBundleAtInnerPath: Can't load "
                      "AssetBundle[lib] at bundlePath[" +
                          app_.PackageZipPath().string() + "!assets/Patches/lib]"));
  EXPECT_EQ(module_->GetAsset("missing", "x", nullptr), nullptr);
}

TEST_F(AndroidModuleTest, AMissingPackageIsLoggedAtStartAndThrownToDirectCallers) {
  LogCapture log;
  EXPECT_NO_THROW(module_->InitModule());
  EXPECT_FALSE(HeldVersion());
  // Must stop the test on a mismatch, because the lines below index the first entry.
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_TRUE(log.Errors()[0].starts_with(
      "[OrvAssetModule]:LoadOrvAssetBundleManifest failed manifestName[OrvAssetBundleMainManifest.json] error["))
      << log.Errors()[0];
  EXPECT_NE(log.Errors()[0].find("java.io.FileNotFoundException"), std::string::npos);

  std::shared_ptr<OrvAssetBundleManifest> manifest;
  // The same failure that InitModule turns into a log line reaches a direct caller as an
  // exception, so such callers have to handle it themselves.
  EXPECT_THROW(module_->TryLoadOrvAssetBundleManifestAtInnerPath(kManifest, manifest), orv::java::JavaError);

  // Once the package is there, the next load finds it.
  orv::test::WritePackageZip(app_.PackageZipPath(), GamePackage(R"({"ABVersion": "3.3"})"));
  module_->LoadOrvAssetBundleManifest(kManifest, true);
  EXPECT_EQ(HeldVersion(), "3.3");
}

TEST_F(AndroidModuleTest, APackageWithoutTheManifestLogsTheMissingLine) {
  orv::test::WritePackageZip(app_.PackageZipPath(), {{"OrvBundles/lib", orv::test::BundleBytes({{"a", "a"}})}});
  LogCapture log;
  module_->InitModule();
  // Comparing the whole list shows this is the sole error. It has no error[...] part: the archive
  // opened and merely lacks the file.
  EXPECT_EQ(log.Errors(), std::vector<std::string>{"[OrvAssetModule]:LoadOrvAssetBundleManifest failed "
                                                   "manifestName[OrvAssetBundleMainManifest.json]"});
}

}  // namespace
