/*
 * Exercises the policy that finds, opens, counts and closes asset bundles, using small bundles and
 * manifests written into a temporary outer search folder. The fixture puts one policy into a
 * module, and tests drive it directly, then judge it by reference counts, loaded text and exact
 * log lines. Load lists computed from a manifest are cached in the policy, so a test that swaps
 * the manifest must call ReleasePolicy before the new one takes effect. The last test covers a
 * second policy that declines requests.
 */
#include <gtest/gtest.h>

#include "asset_fixtures.h"
#include "assets/OrvAssetConsts.h"
#include "assets/OrvLoadAssetFromAssetBundlePolicy.h"
#include "engine/text_asset.h"

namespace {

using engine::LogLevel;
using engine::TextAsset;
using orv::test::LogCapture;
using Strings = std::vector<std::string>;

constexpr std::string_view kPolicyTag = "[OrvLoadAssetFromAssetBundlePolicy]:";

// Members are built in declaration order, and the constructor relies on it: app_ supplies the root
// folder and module_ must exist before the policy that refers to it. Keep that order when adding
// fields.
class PolicyTest : public ::testing::Test {
 protected:
  PolicyTest() {
    outer_ = app_.root() / "outer";
    std::filesystem::create_directories(outer_);
    module_->AddOuterSearchPath(outer_.string(), false);
    auto policy = std::make_unique<OrvLoadAssetFromAssetBundlePolicy>(*module_);
    // The raw pointer is taken before the unique_ptr is moved into the module. From then on the
    // module owns the policy, and policy_ is valid as long as the module keeps it in its list.
    policy_ = policy.get();
    module_->OrderedLoadAssetPolicies().push_back(std::move(policy));
  }

  // Takes the inside of the Details object, for example "a": {"Dependencies": []}, and wraps it.
  // Loading replaces the manifest but not the lists the policy has already worked out from an
  // older one.
  void SetManifest(const std::string& details) {
    orv::test::WriteFile(outer_ / OrvAssetConsts::OrvAssetBundleMainManifest,
                         R"({"ABVersion": "1.0", "Details": {)" + details + "}}");
    module_->LoadOrvAssetBundleManifest(OrvAssetConsts::OrvAssetBundleMainManifest, true);
  }
  void Bundle(const std::string& name, const std::filesystem::path& folder = {}) {
    // The bundle's one asset holds the bundle's own name as text, so a test can tell from the text
    // which bundle answered.
    orv::test::WriteBundle((folder.empty() ? outer_ : folder) / name, {{"Assets/Bundles/" + name, name}});
  }
  // The bundles LoadBundle went through, in order, read from its log lines.
  static Strings LoadOrder(const LogCapture& log) {
    Strings names;
    const std::string prefix = std::string(kPolicyTag) + "LoadOneBundle(assetBundleName[";
    for (const std::string& line : log.Infos())
      if (line.starts_with(prefix)) names.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 2));
    return names;
  }
  int Count(std::string_view name) const {
    // A bundle that is not open has no wrapper and counts as 0, so callers need no null check.
    const auto* w = policy_->FindOpenBundle(name);
    return w ? w->RefCount() : 0;
  }

  orv::test::LogSwitchesOn switches_;
  orv::test::AppScope app_;
  std::filesystem::path outer_;
  std::shared_ptr<OrvAssetModule> module_ = std::make_shared<OrvAssetModule>();
  // Not owned; the module's policy list holds the object.
  OrvLoadAssetFromAssetBundlePolicy* policy_;
};

TEST_F(PolicyTest, LoadListsFollowTheDependencyCounts) {
  struct Case {
    std::string details;
    std::string bundle;
    Strings order;
  };
  // The expected orders put bundles with fewer direct dependencies first and the requested one
  // last. In the second case f1, f2 and f3 have 0, d and x have 1, and e has 3, so e comes after d
  // and x although both depend on it. R has 2 but still ends the list. Cycles and self-references
  // name a bundle once, and a bundle unknown to the manifest loads alone.
  const std::vector<Case> cases = {
      {R"("a": {"Dependencies": ["b", "c"]}, "b": {"Dependencies": []}, "c": {"Dependencies": []})",
       "a",
       {"b", "c", "a"}},
      {R"("R": {"Dependencies": ["d", "x"]}, "d": {"Dependencies": ["e"]}, "x": {"Dependencies": ["e"]},
          "e": {"Dependencies": ["f1", "f2", "f3"]})",
       "R",
       {"f1", "f2", "f3", "d", "x", "e", "R"}},
      {R"("a": {"Dependencies": ["b"]}, "b": {"Dependencies": ["a"]})", "a", {"b", "a"}},
      {R"("a": {"Dependencies": ["a"]})", "a", {"a"}},
      {R"("other": {"Dependencies": ["z"]})", "alone", {"alone"}},
  };
  for (const Case& c : cases) {
    SetManifest(c.details);
    // Several cases reuse the name a, so without this the list cached for an earlier case would be
    // used again.
    policy_->ReleasePolicy(false);
    LogCapture log;
    // No bundle files are written in this test. The call still answers true, and the attempts
    // still reach the log, which is what the order is read from.
    EXPECT_TRUE(policy_->LoadBundle(c.bundle));
    EXPECT_EQ(LoadOrder(log), c.order) << c.details;
  }
}

TEST_F(PolicyTest, EachBackLinkOfACycleIsOneErrorLine) {
  // Starting from a, the walk reaches b and finds a again, so the line names b as the bundle and a
  // as the dependency. A bundle that lists itself is reported with its own name in both places.
  for (const auto& [details, line] : std::vector<std::pair<std::string, std::string>>{
           {R"("a": {"Dependencies": ["b"]}, "b": {"Dependencies": ["a"]})",
            "CollectDependencies AssetBundle循环依赖 assetBundleName[b] dependency[a]"},
           {R"("a": {"Dependencies": ["a"]})",
            "CollectDependencies AssetBundle循环依赖 assetBundleName[a] dependency[a]"},
       }) {
    SetManifest(details);
    policy_->ReleasePolicy(false);
    Bundle("a");
    Bundle("b");
    LogCapture log;
    policy_->LoadBundle("a");
    EXPECT_EQ(log.Errors(), Strings{std::string(kPolicyTag) + line});
    // Being reached a second time through the cycle must not add a second reference, or one unload
    // would not close the bundle.
    EXPECT_EQ(Count("a"), 1);
    // Later loads still work.
    std::shared_ptr<TextAsset> asset;
    EXPECT_TRUE(policy_->LoadAsset<TextAsset>("a", "Assets/Bundles/a", asset));
    EXPECT_EQ(asset->text(), "a");
  }
}

TEST_F(PolicyTest, WithoutAManifestEachListIsComputedOnceWithAnErrorLine) {
  Bundle("a");
  LogCapture log;
  EXPECT_TRUE(policy_->LoadBundle("a"));
  // The second load adds a reference but no second error line: the list is kept even when it was
  // computed without a manifest.
  EXPECT_TRUE(policy_->LoadBundle("a"));
  EXPECT_EQ(log.Errors(), Strings{std::string(kPolicyTag) +
                                  "GetAssetBundleAllDependencies can't get OrvAssetBundleMainManifest.json"});
  EXPECT_EQ(Count("a"), 2);
}

TEST_F(PolicyTest, BalancedLoadsAndUnloadsCloseWhatTheyOpened) {
  SetManifest(R"("a": {"Dependencies": ["c"]}, "b": {"Dependencies": ["c"]})");
  for (const char* name : {"a", "b", "c"}) Bundle(name);
  policy_->LoadBundle("a");
  policy_->LoadBundle("a");
  policy_->LoadBundle("b");
  EXPECT_EQ(Count("a"), 2);
  // A load also counts on the dependencies: two loads of a and one of b make 3 for c.
  EXPECT_EQ(Count("c"), 3);

  // The pool is shared between policies, so its size depends on what ran before. It is measured
  // here, not assumed to be zero.
  const std::size_t idle = OrvLoadAssetFromAssetBundlePolicy::SharedWrapperPool().IdleCount();
  EXPECT_TRUE(policy_->UnloadBundle("a", false, false));
  EXPECT_EQ(Count("a"), 1);
  EXPECT_TRUE(policy_->UnloadBundle("a", false, false));
  EXPECT_EQ(policy_->FindOpenBundle("a"), nullptr);
  EXPECT_EQ(Count("c"), 1) << "still held by b";
  // Closing a returns one wrapper to the pool, which holds at most 256: from 10 idle it goes to
  // 11, from 256 it stays at 256.
  EXPECT_EQ(OrvLoadAssetFromAssetBundlePolicy::SharedWrapperPool().IdleCount(), std::min<std::size_t>(idle + 1, 256));
  EXPECT_FALSE(policy_->UnloadBundle("a", false, false)) << "not open, although its dependency is";
  EXPECT_EQ(Count("c"), 1);

  // Brings b and c to 2 references each. The single forced unload that follows must close both
  // whatever their counts.
  policy_->LoadBundle("b");
  EXPECT_TRUE(policy_->UnloadBundle("b", true, false));
  EXPECT_EQ(policy_->OpenBundleCount(), 0u) << "forced: shared bundles close too";
}

// Asset requests differ from LoadBundle here: a repeated request finds the bundle open and leaves
// its count at 1, so callers need not pair each request with an unload.
TEST_F(PolicyTest, RepeatedAssetRequestsRetainTheBundleOnce) {
  orv::test::WriteScriptBundle(outer_, "Lua/Game/Main.lua", "return 1");
  std::shared_ptr<TextAsset> asset;
  EXPECT_TRUE(policy_->LoadAsset<TextAsset>("Lua/Game/Main.lua", std::nullopt, asset));
  EXPECT_TRUE(policy_->LoadAsset<TextAsset>("Lua/Game/Main.lua", std::nullopt, asset));
  EXPECT_EQ(asset->text(), "return 1");
  EXPECT_EQ(Count("lua/game/main-orvdot-lua-orvdot-bytes"), 1);
}

TEST_F(PolicyTest, ResourcePathsMapToBundleAndAssetNames) {
  // Two bundles could answer for the same script path, one with ".bytes" and one without. Their
  // different texts show which one a request picked.
  orv::test::WriteBundle(outer_ / "lua/game/main-orvdot-lua-orvdot-bytes",
                         {{"Assets/Bundles/Lua/Game/Main.lua.bytes", "script"}});
  orv::test::WriteBundle(outer_ / "lua/game/main-orvdot-lua", {{"Assets/Bundles/Lua/Game/Main.lua", "plain"}});
  orv::test::WriteBundle(outer_ / "ui/panel-orvdot-txt",
                         {{"Assets/Bundles/UI/Panel.txt", "by path"}, {"Custom/Name", "by name"}});
  auto text = [](const std::shared_ptr<engine::Object>& o) {
    return o ? std::static_pointer_cast<TextAsset>(o)->text() : std::string("<none>");
  };
  std::shared_ptr<engine::Object> object;
  std::shared_ptr<TextAsset> typed;

  EXPECT_TRUE(policy_->LoadAsset<TextAsset>("Lua/Game/Main.lua", std::nullopt, typed));
  EXPECT_EQ(typed->text(), "script");
  EXPECT_TRUE(policy_->LoadAsset<TextAsset>("Lua/Game/Main.lua", "", typed));
  EXPECT_EQ(typed->text(), "script");
  // An untyped request without an asset name follows the script rule as well and lands in the
  // ".bytes" bundle.
  EXPECT_TRUE(policy_->LoadAsset("Lua/Game/Main.lua", std::nullopt, nullptr, object));
  EXPECT_EQ(text(object), "script");
  // The name itself is not looked up, as no asset is called "anything". Its mere presence switches
  // off the script rule, so the path maps to the bundle without ".bytes".
  EXPECT_TRUE(policy_->LoadAsset("Lua/Game/Main.lua", "anything", nullptr, object));
  EXPECT_EQ(text(object), "plain");
  // A typed request uses the given asset name; an untyped one always uses the path.
  EXPECT_TRUE(policy_->LoadAsset<TextAsset>("UI/Panel.txt", "Custom/Name", typed));
  EXPECT_EQ(typed->text(), "by name");
  EXPECT_TRUE(policy_->LoadAsset("UI/Panel.txt", "Custom/Name", nullptr, object));
  EXPECT_EQ(text(object), "by path");
}

TEST_F(PolicyTest, ABundleFoundNowhereStillAnswersTrueAndGivesBackItsDependencies) {
  SetManifest(R"("gone": {"Dependencies": ["dep"]})");
  Bundle("dep");
  LogCapture log;
  // True does not mean that the bundle is open. A caller who needs to know that has to look at the
  // open bundles, as the count below does.
  EXPECT_TRUE(policy_->LoadBundle("gone"));
  EXPECT_TRUE(log.Has(LogLevel::Warning, std::string(kPolicyTag) +
                                             "TryLoadOneBundleAtOuterPath: Can't find AssetBundle[gone] at "
                                             "outerBundleSearchPath"));
  EXPECT_TRUE(log.Has(LogLevel::Info, std::string(kPolicyTag) +
                                          "TryLoadOneBundleAtInnerPath: Can't load AssetBundle[gone] at bundlePath[" +
                                          (app_.PackageBundlesPath() / "gone").string() + "]"));
  EXPECT_TRUE(log.Has(LogLevel::Warning, std::string(kPolicyTag) + "LoadOneBundle Can't load AssetBundle[gone]"));
  EXPECT_EQ(policy_->OpenBundleCount(), 0u) << "nothing could unload dep later, so it is not kept";

  // Asset requests for the missing bundle do not pile references on its dependency either.
  policy_->LoadBundle("dep");
  std::shared_ptr<engine::Object> asset;
  // The explicit load above holds one reference. If a failed request kept the one it takes on dep,
  // the count would reach 4 after three rounds.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(policy_->LoadAsset("gone", std::nullopt, nullptr, asset));
  EXPECT_EQ(Count("dep"), 1);
}

TEST_F(PolicyTest, ADamagedOuterCopyFallsBackToThePackage) {
  // The file exists but is not a bundle, so the outer lookup finds it and then fails to open it, a
  // different path from finding nothing.
  orv::test::WriteFile(outer_ / "a", "damaged");
  Bundle("a", app_.PackageBundlesPath());
  LogCapture log;
  std::shared_ptr<engine::Object> asset;
  // The untyped request derives the asset from the path, so "x" has no effect and the text is that
  // of bundle a.
  EXPECT_TRUE(policy_->LoadAsset("a", "x", nullptr, asset));
  EXPECT_EQ(std::static_pointer_cast<TextAsset>(asset)->text(), "a");
  const std::string outer_line = std::string(kPolicyTag) +
                                 "TryLoadOneBundleAtOuterPath: Can't load AssetBundle[a] at outerBundlePath[" +
                                 (outer_ / "a").string() + "]";
  const std::string inner_line = std::string(kPolicyTag) +
                                 "TryLoadOneBundleAtInnerPath: Load AssetBundle[a] at innerBundlePath[" +
                                 (app_.PackageBundlesPath() / "a").string() + "]";
  // A copy that exists but won't open is logged as an error, whereas a bundle absent from the
  // outer folders gives a warning. The successful fallback is a warning too.
  EXPECT_TRUE(log.Has(LogLevel::Error, outer_line));
  EXPECT_TRUE(log.Has(LogLevel::Warning, inner_line));
}

TEST_F(PolicyTest, ByPathOperationsApplyTheNamingRuleButNotTheScriptRule) {
  Bundle("ui/a-orvdot-lua");
  LogCapture log;
  EXPECT_FALSE(policy_->LoadBundleByPath(std::nullopt));
  EXPECT_FALSE(policy_->LoadBundleByPath(""));
  // UI/A.lua becomes ui/a-orvdot-lua with no ".bytes" added, unlike an asset request for a script.
  // The unload below uses the same mapping and so finds the same bundle.
  EXPECT_TRUE(policy_->LoadBundleByPath("UI/A.lua"));
  EXPECT_TRUE(log.Has(LogLevel::Info, std::string(kPolicyTag) + "LoadBundle(resourceName[UI/A.lua])"));
  EXPECT_EQ(Count("ui/a-orvdot-lua"), 1);
  EXPECT_FALSE(policy_->UnloadBundleByPath(std::nullopt, false, false));
  EXPECT_TRUE(policy_->UnloadBundleByPath("UI/A.lua", false, false));
  EXPECT_EQ(policy_->OpenBundleCount(), 0u);
}

TEST_F(PolicyTest, UnloadAllKeepsTheLoadListsAndReleaseForgetsThem) {
  SetManifest(R"("a": {"Dependencies": ["b"]})");
  Bundle("a");
  Bundle("b");
  policy_->LoadBundle("a");
  // Changed while both bundles are open and the old list for a is cached, so the order of the next
  // loads shows which manifest the list came from.
  SetManifest(R"("a": {"Dependencies": []})");

  // Closes bundles without touching the cached lists; b is therefore loaded again below although
  // the new manifest no longer names it.
  policy_->UnloadAllBundles(false);
  EXPECT_EQ(policy_->OpenBundleCount(), 0u);
  {
    LogCapture log;
    policy_->LoadBundle("a");
    EXPECT_EQ(LoadOrder(log), (Strings{"b", "a"})) << "the cached list";
  }
  policy_->ReleasePolicy(false);
  EXPECT_EQ(policy_->OpenBundleCount(), 0u);
  LogCapture log;
  policy_->LoadBundle("a");
  EXPECT_EQ(LoadOrder(log), Strings{"a"}) << "computed again from the new manifest";
}

TEST_F(PolicyTest, UnloadingWithLoadedObjectsDestroysThem) {
  Bundle("a");
  std::shared_ptr<engine::Object> kept;
  std::shared_ptr<engine::Object> destroyed;
  ASSERT_TRUE(policy_->LoadAsset("a", "x", nullptr, kept));
  // Passing false closes the bundle but leaves its objects alive, so kept no longer belongs to an
  // open bundle when the next request opens it anew.
  policy_->UnloadAllBundles(false);
  ASSERT_TRUE(policy_->LoadAsset("a", "x", nullptr, destroyed));
  EXPECT_NE(kept, destroyed) << "the bundle was opened again";
  policy_->UnloadBundle("a", false, true);
  // The last unload destroys objects of the current opening, not those of the earlier one. The
  // destroyed pointer still points somewhere, so the test asks engine::IsNull and does not compare
  // with nullptr.
  EXPECT_FALSE(engine::IsNull(kept));
  EXPECT_TRUE(engine::IsNull(destroyed));
}

TEST(MugglePolicyTest, AnswersNothing) {
  OrvAssetModule module;
  OrvMuggleLoadAssetPolicy policy(module);
  // Filled beforehand, so the null check after the call proves that the policy clears the result
  // and doesn't just leave it alone. The typed request below is set up the same way.
  std::shared_ptr<engine::Object> asset = std::make_shared<TextAsset>();
  EXPECT_FALSE(policy.LoadAsset("a", std::nullopt, nullptr, asset));
  EXPECT_EQ(asset, nullptr);
  std::shared_ptr<TextAsset> typed = std::make_shared<TextAsset>();
  EXPECT_FALSE(policy.LoadAsset<TextAsset>("a", std::nullopt, typed));
  EXPECT_EQ(typed, nullptr);
  EXPECT_FALSE(policy.LoadBundle("a"));
  EXPECT_FALSE(policy.UnloadBundle("a", true, true));
  EXPECT_FALSE(policy.LoadBundleByPath("a"));
  EXPECT_FALSE(policy.UnloadBundleByPath("a", true, true));
}

}  // namespace
