/*
 * Exercises the asset module on the Linux layout, where package and downloads are plain folders.
 * Tests write manifests and bundles into the update folder or the package folder, start the
 * module, and then check the held version, the returned assets and the log lines. The recurring
 * rule is that downloaded files win over packaged ones and that damage in one place must not stop
 * the rest from loading. Start-up catches manifest errors and logs them, whereas a forced load
 * passes a parse error on to its caller. The final test goes through the static manager, which
 * needs a live current game.
 */
#include <gtest/gtest.h>

#include "asset_fixtures.h"
#include "assets/ManifestParseError.h"
#include "assets/OrvAssetBundleMgr.h"
#include "assets/OrvAssetConsts.h"
#include "base/OrvRuntimeSettings.h"
#include "engine/bounded_json.h"
#include "engine/text_asset.h"
#include "hostile_inputs.h"

namespace {

using engine::LogLevel;
using engine::TextAsset;
using orv::test::LogCapture;
using Strings = std::vector<std::string>;

constexpr std::string_view kManifest = OrvAssetConsts::OrvAssetBundleMainManifest;
constexpr std::string_view kModuleTag = "[OrvAssetModule]:";

// Splices its arguments in unescaped: version must not contain quotes, and details is the raw
// inside of the object. ManifestText("1") gives {"ABVersion": "1", "Details": {}}.
std::string ManifestText(const std::string& version, const std::string& details = "") {
  return R"({"ABVersion": ")" + version + R"(", "Details": {)" + details + "}}";
}

class ModuleTest : public ::testing::Test {
 protected:
  std::string Line(std::string_view message) const { return std::string(kModuleTag) + std::string(message); }
  // Stays empty when no manifest is held, which is how the tests tell "none" from a version.
  std::optional<std::string> HeldVersion() const {
    std::optional<std::string> version;
    module_->TryGetAssetBundleVersion(kManifest, version);
    return version;
  }

  orv::test::LogSwitchesOn switches_;
  // Declared ahead of module_, so the temp layout is in force when the module is built and until
  // the fixture drops it.
  orv::test::AppScope app_;
  std::shared_ptr<OrvAssetModule> module_ = std::make_shared<OrvAssetModule>();
};

TEST_F(ModuleTest, BeforeInitNothingIsFound) {
  // The bundle really exists, so the null results below come from the missing InitModule and not
  // from a missing file.
  orv::test::WriteScriptBundle(app_.PackageBundlesPath(), "Lua/a.lua", "x");
  EXPECT_FALSE(module_->CacheLoadedAssetFromAssetBundle());
  EXPECT_TRUE(module_->OuterSearchPaths().empty());
  EXPECT_EQ(module_->InnerSearchPaths(), Strings{"OrvBundles"});
  EXPECT_EQ(module_->GetAsset("Lua/a.lua", std::nullopt, nullptr), nullptr);
  EXPECT_EQ(module_->GetAsset<TextAsset>("Lua/a.lua", std::nullopt), nullptr);
  // Nothing to compare here: the call only has to return without throwing before there is any
  // policy to serve it.
  module_->LoadBundle("lua/a-orvdot-lua-orvdot-bytes");
}

TEST_F(ModuleTest, InitFindsThePackageManifestAndServesScriptsFromThePackage) {
  // The key has to be the bundle's file name, lower-cased and with its dots replaced, because
  // dependencies are looked up by that name. A key spelled like the resource path would leave
  // "lib" unloaded.
  orv::test::WriteFile(app_.PackageBundlesPath() / kManifest,
                       ManifestText("1.0.0", R"("lua/luapart/vanto/vantoscene-orvdot-lua-orvdot-bytes":
                           {"ABHash": "00000000000000000000000000000001", "Dependencies": ["lib"]})"));
  orv::test::WriteScriptBundle(app_.PackageBundlesPath(), "Lua/LuaPart/vanto/VantoScene.lua", "return {}");
  orv::test::WriteBundle(app_.PackageBundlesPath() / "lib", {{"Assets/Bundles/lib", "lib"}});
  LogCapture log;
  module_->InitModule();
  EXPECT_TRUE(module_->CacheLoadedAssetFromAssetBundle());
  // InitModule adds the update folder as the outer path; before it the list was empty.
  EXPECT_EQ(module_->OuterSearchPaths(), Strings{OrvAssetConsts::UpdateDataPath()});
  EXPECT_EQ(module_->OrderedLoadAssetPolicies().size(), 1u);
  EXPECT_EQ(HeldVersion(), "1.0.0");
  EXPECT_TRUE(log.Has(LogLevel::Info, Line("TryLoadOrvAssetBundleManifestAtInnerPath LinuxPlayer "
                                           "OrvAssetBundleMainManifest.json succeed")));

  orv::test::GameScope game(module_);
  const auto script = OrvAssetBundleMgr::GetAssetByPath<TextAsset>("Lua/LuaPart/vanto/VantoScene.lua");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->text(), "return {}");
  EXPECT_TRUE(log.HasSubstring("LoadOneBundle(assetBundleName[lib])"));
}

TEST_F(ModuleTest, TheOuterFolderWinsOverThePackage) {
  orv::test::WriteFile(app_.PackageBundlesPath() / kManifest, ManifestText("1.0.0"));
  // The mark also checks that the reader for downloaded files accepts it.
  orv::test::WriteFile(app_.UpdatePath() / kManifest, std::string("\xEF\xBB\xBF") + ManifestText("1.0.5"));
  orv::test::WriteScriptBundle(app_.PackageBundlesPath(), "Lua/a.lua", "old");
  orv::test::WriteScriptBundle(app_.UpdatePath(), "Lua/a.lua", "new");
  LogCapture log;
  module_->InitModule();
  EXPECT_EQ(HeldVersion(), "1.0.5");
  EXPECT_TRUE(log.Has(LogLevel::Info,
                      Line("TryLoadOrvAssetBundleManifestAtOuterPath OrvAssetBundleMainManifest.json succeed")));
  // Manifest and bundles are searched separately, so the script has to win in the update folder in
  // its own right.
  EXPECT_EQ(module_->GetAsset<TextAsset>("Lua/a.lua", std::nullopt)->text(), "new");
}

TEST_F(ModuleTest, ADamagedDownloadedManifestAtStartFallsBackToThePackageCopy) {
  orv::test::WriteFile(app_.PackageBundlesPath() / kManifest, ManifestText("1.0.0"));
  // Cut off in the middle of a member name, like a download that stopped early.
  orv::test::WriteFile(app_.UpdatePath() / kManifest, R"({"ABVersion": "2.0", "Deta)");
  LogCapture log;
  EXPECT_NO_THROW(module_->InitModule());
  EXPECT_EQ(HeldVersion(), "1.0.0");
  // One error for the damaged copy, although the load as a whole succeeded from the package.
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_TRUE(
      log.Errors()[0].starts_with(Line("LoadOrvAssetBundleManifest failed "
                                       "manifestName[OrvAssetBundleMainManifest.json] error[OrvAssetBundleManifest: ")))
      << log.Errors()[0];

  // Scripts asking directly still get the parse error, and the held manifest stays.
  EXPECT_THROW(module_->LoadOrvAssetBundleManifest(kManifest, true), orv::ManifestParseError);
  std::shared_ptr<OrvAssetBundleManifest> outer;
  EXPECT_THROW(module_->TryLoadOrvAssetBundleManifestAtOuterPath(kManifest, outer), orv::ManifestParseError);
  EXPECT_EQ(HeldVersion(), "1.0.0");
}

TEST_F(ModuleTest, ADownloadedManifestNestedTooDeepAtStartFallsBackToThePackageCopy) {
  orv::test::WriteFile(app_.PackageBundlesPath() / kManifest, ManifestText("1.0.0"));
  orv::test::WriteFile(app_.UpdatePath() / kManifest,
                       orv::test::NestedJsonArrays(orv::test::kHostileJsonDepth, R"({"ABVersion": "2.0", "X": )", "}"));
  LogCapture log;
  EXPECT_NO_THROW(module_->InitModule());
  EXPECT_EQ(HeldVersion(), "1.0.0");
  ASSERT_EQ(log.Errors().size(), 1u);
  // The prefix is 26 bytes long and opens one level, so the 64th bracket is level 65 and sits at
  // 26 + 63 = 89.
  EXPECT_TRUE(log.Errors()[0].ends_with("error[OrvAssetBundleManifest: nesting deeper than 64 levels (at offset 89)]"))
      << log.Errors()[0];
}

TEST_F(ModuleTest, ADownloadedManifestOverTheSizeLimitIsRefusedUnread) {
  orv::test::WriteFile(app_.PackageBundlesPath() / kManifest, ManifestText("1.0.0"));
  std::string huge = ManifestText("2.0");
  // Padding with spaces keeps the JSON valid, so the size is the only reason left to refuse it:
  // one byte over 16777216.
  huge.resize(engine::JsonLimits::kDefaultMaxBytes + 1, ' ');
  orv::test::WriteFile(app_.UpdatePath() / kManifest, huge);
  LogCapture log;
  module_->InitModule();
  EXPECT_EQ(HeldVersion(), "1.0.0");
  EXPECT_TRUE(log.HasSubstring("error[OrvAssetBundleManifest: a file of 16777217 bytes, over the limit of 16777216"));
}

TEST_F(ModuleTest, TheStartUpReloadForgetsTheManifestAndLogsACopyThatFails) {
  orv::test::WriteFile(app_.UpdatePath() / kManifest, ManifestText("2.0"));
  orv::test::WriteFile(app_.PackageBundlesPath() / kManifest, ManifestText("1.0"));
  module_->InitModule();
  EXPECT_EQ(HeldVersion(), "2.0");
  // With the downloaded copy gone, the reload has to move on to the package copy, and the version
  // goes from 2.0 to 1.0.
  std::filesystem::remove(app_.UpdatePath() / kManifest);
  module_->ReloadOrvAssetBundleManifestAtStart();
  EXPECT_EQ(HeldVersion(), "1.0");

  orv::test::WriteFile(app_.PackageBundlesPath() / kManifest, "{");
  LogCapture log;
  EXPECT_NO_THROW(module_->ReloadOrvAssetBundleManifestAtStart());
  // Differs from a forced load, which keeps the old manifest when it fails: this reload drops the
  // held one first, so a failed read leaves none.
  EXPECT_FALSE(HeldVersion());
  EXPECT_EQ(log.Errors().size(), 1u);
}

TEST_F(ModuleTest, ADamagedPackageManifestAtStartLeavesNoManifestAndBundlesLoadAlone) {
  // Well-formed JSON with a number where a string is required; the package is the last place to
  // look, so no manifest is left.
  orv::test::WriteFile(app_.PackageBundlesPath() / kManifest, "{\"ABVersion\": 5}");
  orv::test::WriteScriptBundle(app_.PackageBundlesPath(), "Lua/a.lua", "a");
  LogCapture log;
  module_->InitModule();
  EXPECT_FALSE(HeldVersion());
  EXPECT_EQ(log.Errors().size(), 1u);
  // Without a manifest no dependencies are known, but the bundle itself is found by its name.
  EXPECT_EQ(module_->GetAsset<TextAsset>("Lua/a.lua", std::nullopt)->text(), "a");
}

TEST_F(ModuleTest, AMissingManifestIsAnErrorLineOrAWarningWhenTheCheckIsSkipped) {
  for (const bool skip : {false, true}) {
    OrvRuntimeSettings::skipVantoCheck = skip;
    // A fresh module for each round, so the second one cannot profit from anything the first has
    // done.
    OrvAssetModule module;
    LogCapture log;
    module.InitModule();
    // Reset before the checks because the setting is shared by the whole process and would carry
    // over into later tests.
    OrvRuntimeSettings::skipVantoCheck = false;
    const std::string line = Line("LoadOrvAssetBundleManifest failed manifestName[OrvAssetBundleMainManifest.json]");
    EXPECT_EQ(log.Has(LogLevel::Warning, line), skip);
    EXPECT_EQ(log.Has(LogLevel::Error, line), !skip);
  }
}

TEST_F(ModuleTest, ManifestsAreReadOnceUnlessReloadIsForced) {
  const auto outer = app_.root() / "outer";
  // InitModule is not called: loading a manifest needs just the search paths, not the policies.
  module_->AddOuterSearchPath(outer.string(), false);
  orv::test::WriteFile(outer / kManifest, ManifestText("1"));
  module_->LoadOrvAssetBundleManifest(kManifest, false);
  orv::test::WriteFile(outer / kManifest, ManifestText("2"));
  module_->LoadOrvAssetBundleManifest(kManifest, false);
  // The file already says "2", but a held manifest is not read again unless the reload is forced.
  EXPECT_EQ(HeldVersion(), "1");
  module_->LoadOrvAssetBundleManifest(kManifest, true);
  EXPECT_EQ(HeldVersion(), "2");

  std::filesystem::remove(outer / kManifest);
  LogCapture log;
  // No copy exists any more, so the forced reload logs an error and leaves version 2 in place.
  module_->LoadOrvAssetBundleManifest(kManifest, true);
  EXPECT_EQ(HeldVersion(), "2");
  EXPECT_EQ(log.Errors().size(), 1u);

  EXPECT_TRUE(module_->UnloadAssetBundleManifest(kManifest));
  // The second unload finds nothing to remove and says so by returning false.
  EXPECT_FALSE(module_->UnloadAssetBundleManifest(kManifest));
  EXPECT_FALSE(HeldVersion());
  std::shared_ptr<OrvAssetBundleManifest> none;
  // An absent or empty name is answered with false, not with an exception.
  EXPECT_FALSE(module_->TryLoadOrvAssetBundleManifestAtOuterPath(std::nullopt, none));
  EXPECT_FALSE(module_->TryLoadOrvAssetBundleManifestAtInnerPath("", none));
}

TEST_F(ModuleTest, TheFirstOuterFolderHoldingTheFileDecides) {
  const auto first = app_.root() / "first";
  const auto second = app_.root() / "second";
  module_->AddOuterSearchPath(first.string(), false);
  module_->AddOuterSearchPath(second.string(), false);
  // Only the second folder has the file at this point, so a folder without it is passed over
  // without ending the search.
  orv::test::WriteFile(second / kManifest, ManifestText("second"));
  module_->LoadOrvAssetBundleManifest(kManifest, false);
  EXPECT_EQ(HeldVersion(), "second");
  // Once the earlier folder has a copy too, it decides, whatever the later one holds.
  orv::test::WriteFile(first / kManifest, ManifestText("first"));
  module_->LoadOrvAssetBundleManifest(kManifest, true);
  EXPECT_EQ(HeldVersion(), "first");
}

TEST_F(ModuleTest, InnerFoldersAreTriedInOrderAndEmptyFilesSkipped) {
  orv::test::WriteFile(app_.PackageBundlesPath() / kManifest, ManifestText("bundles"));
  // Inner search paths are relative to the package's assets folder, hence the step up from
  // "OrvBundles".
  const auto extra = app_.PackageBundlesPath().parent_path() / "Extra";
  // An empty file counts as not there. Handed to the parser it would be a parse error, because
  // empty text is no valid manifest.
  orv::test::WriteFile(extra / kManifest, "");
  EXPECT_TRUE(module_->AddInnerSearchPath("Extra", true));
  EXPECT_EQ(module_->InnerSearchPaths(), (Strings{"Extra", "OrvBundles"}));
  module_->LoadOrvAssetBundleManifest(kManifest, false);
  EXPECT_EQ(HeldVersion(), "bundles");
  orv::test::WriteFile(extra / kManifest, ManifestText("extra"));
  module_->LoadOrvAssetBundleManifest(kManifest, true);
  EXPECT_EQ(HeldVersion(), "extra");
}

TEST_F(ModuleTest, SearchPathsUseSlashesAndHoldEachFolderOnce) {
  EXPECT_TRUE(module_->AddOuterSearchPath("C:\\game\\Updates", false));
  EXPECT_EQ(module_->OuterSearchPaths(), Strings{"C:/game/Updates"});
  // Asking for the front does not move a folder that is already listed; the call returns false and
  // changes nothing.
  EXPECT_FALSE(module_->AddOuterSearchPath("C:/game/Updates", true));
  // Compared after backslashes become slashes, so both spellings are the same folder. Removal
  // converts its argument in the same way.
  EXPECT_FALSE(module_->AddOuterSearchPath("C:\\game\\Updates", false));
  EXPECT_FALSE(module_->AddOuterSearchPath(std::nullopt, false));
  EXPECT_TRUE(module_->AddOuterSearchPath("/first", true));
  EXPECT_EQ(module_->OuterSearchPaths(), (Strings{"/first", "C:/game/Updates"}));
  EXPECT_TRUE(module_->RemoveOuterSearchPath("C:\\game\\Updates"));
  EXPECT_FALSE(module_->RemoveOuterSearchPath("C:/game/Updates"));
  EXPECT_FALSE(module_->RemoveOuterSearchPath(std::nullopt));
  EXPECT_TRUE(module_->RemoveInnerSearchPath("OrvBundles"));
  EXPECT_TRUE(module_->InnerSearchPaths().empty());
}

TEST_F(ModuleTest, RequestsAreLoggedWithTheirArguments) {
  module_->InitModule();
  // Starts capturing after InitModule, which keeps the start-up lines out of the log.
  LogCapture log;
  module_->GetAsset("a.txt", "name", &TextAsset::StaticType());
  module_->GetAsset("a.txt", std::nullopt, nullptr);
  module_->LoadBundle("b");
  module_->UnloadBundle("b", true, false);
  module_->LoadBundleByPath("c.txt");
  module_->UnloadBundleByPath("c.txt", false, true);
  module_->UnloadAllBundles(true);
  module_->ReleaseAllPolicies(false);
  // No such bundles exist, so the lines show what was asked and not what was found. Absent names
  // and types print as empty brackets, flags as True or False.
  for (const char* line : {
           "GetAsset(resourceName[a.txt], assetName[name], assetType[Engine.TextAsset])",
           "GetAsset(resourceName[a.txt], assetName[], assetType[])",
           "LoadBundle(assetBundleName[b])",
           "UnloadBundle(assetBundleName[b], forceUnload[True], unloadAllLoadedObjects[False])",
           "LoadBundleByPath(resourceName[c.txt])",
           "UnloadBundleByPath(resourceName[c.txt], forceUnload[False], unloadAllLoadedObjects[True])",
           "UnloadAllBundles(unloadAllLoadedObjects[True])",
           "ReleaseAllPolicies(unloadAllLoadedObjects[False])",
       })
    EXPECT_TRUE(log.Has(LogLevel::Info, Line(line))) << line;
}

TEST_F(ModuleTest, ReleasingThePoliciesKeepsThemWorking) {
  orv::test::WriteScriptBundle(app_.PackageBundlesPath(), "Lua/a.lua", "a");
  module_->InitModule();
  const auto first = module_->GetAsset<TextAsset>("Lua/a.lua", std::nullopt);
  ASSERT_TRUE(first);
  module_->ReleaseAllPolicies(false);
  // Passing false closes the bundles but leaves objects already handed out alive.
  EXPECT_FALSE(engine::IsNull(first)) << "loaded objects are not unloaded";
  const auto again = module_->GetAsset<TextAsset>("Lua/a.lua", std::nullopt);
  ASSERT_TRUE(again);
  // A cached bundle would have returned the same object; a different pointer means it was loaded
  // afresh.
  EXPECT_NE(again, first) << "the bundle was opened again";
  module_->UnloadAllBundles(true);
  // The shared pointer is still set, yet the object behind it has been unloaded. Holders must test
  // with engine::IsNull, since a plain null check would miss this.
  EXPECT_TRUE(engine::IsNull(again));
}

TEST_F(ModuleTest, BadBundlesAndManifestsNeverStopLaterLoads) {
  // Sets up two failures at once: "missing" has no file, and "cyc" is both damaged and part of a
  // cycle, a to cyc and back to a.
  orv::test::WriteFile(app_.PackageBundlesPath() / kManifest,
                       ManifestText("1.0", R"("lua/a-orvdot-lua-orvdot-bytes": {"Dependencies": ["missing", "cyc"]},
                                                "cyc": {"Dependencies": ["lua/a-orvdot-lua-orvdot-bytes"]})"));
  orv::test::WriteScriptBundle(app_.PackageBundlesPath(), "Lua/a.lua", "a");
  orv::test::WriteFile(app_.PackageBundlesPath() / "cyc", "PK\x03\x04 cut short");
  orv::test::WriteScriptBundle(app_.PackageBundlesPath(), "Lua/b.lua", "b");
  module_->InitModule();
  LogCapture log;
  const auto a = module_->GetAsset<TextAsset>("Lua/a.lua", std::nullopt);
  // Failed dependencies are logged but do not hold back the bundle that was asked for.
  ASSERT_TRUE(a);
  EXPECT_EQ(a->text(), "a");
  EXPECT_TRUE(log.HasSubstring("LoadOneBundle Can't load AssetBundle[missing]"));
  EXPECT_TRUE(log.HasSubstring("LoadOneBundle Can't load AssetBundle[cyc]"));
  // The walk has to notice that a is already being loaded and stop there; following the link again
  // would never end.
  EXPECT_TRUE(log.HasSubstring("AssetBundle循环依赖 assetBundleName[cyc] dependency[lua/a-orvdot-lua-orvdot-bytes]"));
  EXPECT_EQ(module_->GetAsset<TextAsset>("Lua/b.lua", std::nullopt)->text(), "b");
  EXPECT_EQ(module_->GetAsset<TextAsset>("Lua/none.lua", std::nullopt), nullptr);
}

TEST_F(ModuleTest, StoragePathsFollowTheProductName) {
  const std::string persistent = app_.PersistentPath().string();
  EXPECT_EQ(OrvAssetConsts::PersistentDataPath(), persistent);
  // "OrvTest" is the product name that AppScope put into the layout, so each app's downloads get a
  // folder of their own.
  EXPECT_EQ(OrvAssetConsts::UpdateDataPath(), persistent + "/OrvTest/Updates");
  EXPECT_EQ(OrvAssetConsts::UpdateTemporaryDataPath(), persistent + "/OrvTest/UpdatesTemporary");
  EXPECT_EQ(module_->ProjectBundlesFolder(), "Assets/Bundles");
}

TEST(AssetBundleMgrTest, WithoutALiveGameNothingHappens) {
  orv::test::LogSwitchesOn switches;
  orv::test::AppScope app;
  orv::test::WriteScriptBundle(app.PackageBundlesPath(), "Lua/a.lua", "a");
  LogCapture log;
  EXPECT_EQ(OrvAssetBundleMgr::GetAssetByPath<TextAsset>("Lua/a.lua"), nullptr);
  EXPECT_EQ(OrvAssetBundleMgr::GetAsset("Lua/a.lua", std::nullopt, nullptr), nullptr);
  OrvAssetBundleMgr::LoadBundle("x");
  OrvAssetBundleMgr::UnloadAllBundles(true);
  // The log switches are on and a module logs its requests, so an empty log shows that the calls
  // ended before reaching one.
  EXPECT_TRUE(log.sink().Entries().empty());

  auto module = std::make_shared<OrvAssetModule>();
  module->InitModule();
  // Declared last and so destroyed first: the current game is cleared before the module and the
  // layout go away.
  orv::test::GameScope game(module);
  EXPECT_TRUE(OrvAssetBundleMgr::GetAssetByPath<TextAsset>("Lua/a.lua"));
  EXPECT_TRUE(OrvAssetBundleMgr::GetAssetByPath("Lua/a.lua", &TextAsset::StaticType()));
  // The game still returns its module, so the null result comes from the destroyed flag alone.
  game.SetDestroyed(true);
  EXPECT_EQ(OrvAssetBundleMgr::GetAssetByPath<TextAsset>("Lua/a.lua"), nullptr);
}

}  // namespace
