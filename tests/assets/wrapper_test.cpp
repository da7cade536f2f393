/*
 * Checks how a wrapper around an asset bundle caches, counts and releases, and how a pool keeps
 * idle wrappers. Several tests unload the bundle's data halfway: from then on an asset can come
 * only from the wrapper's cache, and a request that still asks the bundle returns null and logs an
 * error. The cache has two places, a slot for the first asset loaded and a map for later assets
 * and for other requested types. The log switches are static, so a test that changes one has to
 * put it back.
 */
#include <gtest/gtest.h>

#include "asset_fixtures.h"
#include "assets/OrvAssetBundleWrapper.h"
#include "assets/OrvAssetBundleWrapperPool.h"
#include "base/OrvLogHelper.h"
#include "engine/text_asset.h"

namespace {

using engine::LogLevel;
using engine::Object;
using engine::TextAsset;
using orv::test::LogCapture;

// The run-time type of the bundle's entries, which matches a cached entry exactly. kObject is a
// base of it and does not match the slot.
const engine::TypeInfo* const kText = &TextAsset::StaticType();
const engine::TypeInfo* const kObject = &Object::StaticType();

class WrapperTest : public ::testing::Test {
 protected:
  // The file is written before each load, so a test can call this more than once, as those with
  // two wrappers do.
  std::shared_ptr<engine::AssetBundle> Open() {
    const auto path = dir_ / "bundle";
    orv::test::WriteBundle(path, {{"a", "A"}, {"b", "B"}});
    return engine::AssetBundle::LoadFromFile(path.string());
  }
  // Cuts the wrapper off from its bundle's data: from now on only the cache answers.
  void UnloadBundleData(OrvAssetBundleWrapper& w) { w.AssetBundle()->Unload(false); }

  orv::test::TempDir dir_{"orv-wrapper"};
};

TEST_F(WrapperTest, ExactTypeFillsTheFirstSlotWhichServesLaterRequests) {
  OrvAssetBundleWrapper w("bundle", Open(), true);
  const auto a = w.LoadAsset("a", kText);
  ASSERT_TRUE(a);
  UnloadBundleData(w);
  // Started after the unload: a request that slipped past the slot would find no data and leave an
  // error here.
  LogCapture log;
  EXPECT_EQ(w.LoadAsset("a", kText), a);
  EXPECT_EQ(w.LoadAsset("a", nullptr), a);
  EXPECT_EQ(w.LoadAsset<TextAsset>("a"), a);
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(WrapperTest, ABaseTypeMissesTheSlotAndGoesIntoTheMap) {
  OrvAssetBundleWrapper w("bundle", Open(), true);
  const auto a = w.LoadAsset("a", kText);
  EXPECT_EQ(w.LoadAsset("a", kObject), a) << "loaded again from the bundle, which gives the same object";
  UnloadBundleData(w);
  EXPECT_EQ(w.LoadAsset("a", kObject), a) << "now from the map";
  EXPECT_EQ(w.LoadAsset("a", kText), a) << "the slot keeps the first object";
}

TEST_F(WrapperTest, UntypedRequestsForLaterAssetsAlwaysAskTheBundle) {
  OrvAssetBundleWrapper w("bundle", Open(), true);
  ASSERT_TRUE(w.LoadAsset("a", kText));
  const auto b = w.LoadAsset("b", nullptr);
  ASSERT_TRUE(b);
  // The map now holds b, yet only a typed request finds it there. A request without a type is
  // served from the cache only by the slot, and the slot holds a.
  UnloadBundleData(w);
  EXPECT_EQ(w.LoadAsset("b", kText), b) << "stored under its run-time type";
  LogCapture log;
  EXPECT_EQ(w.LoadAsset("b", nullptr), nullptr);
  EXPECT_EQ(log.Errors().size(), 1u);
}

TEST_F(WrapperTest, WithoutTheCacheEveryRequestGoesToTheBundle) {
  OrvAssetBundleWrapper w("bundle", Open(), false);
  ASSERT_TRUE(w.LoadAsset("a", kText));
  UnloadBundleData(w);
  LogCapture log;
  EXPECT_EQ(w.LoadAsset("a", kText), nullptr);
  EXPECT_EQ(log.Errors().size(), 1u);
}

TEST_F(WrapperTest, ADestroyedCachedAssetIsEvictedAndLoadedAgain) {
  OrvAssetBundleWrapper w("bundle", Open(), true);
  // a sits in the slot and b in the map, so destroying both covers eviction from either place.
  const auto a = w.LoadAsset("a", kText);
  const auto b = w.LoadAsset("b", kText);
  a->DestroyImmediate();
  b->DestroyImmediate();
  const auto a2 = w.LoadAsset("a", kText);
  const auto b2 = w.LoadAsset("b", kText);
  ASSERT_TRUE(a2 && b2);
  EXPECT_FALSE(engine::IsNull(a2));
  EXPECT_FALSE(engine::IsNull(b2));
  // The old pointers are still held here, so their addresses cannot be reused and a different
  // pointer means a different object.
  EXPECT_NE(a2, a);
  EXPECT_NE(b2, b);
  EXPECT_EQ(std::static_pointer_cast<TextAsset>(a2)->text(), "A");
  EXPECT_EQ(w.LoadAsset("a", kText), a2);
}

TEST_F(WrapperTest, MissingAssetsLogEveryAssetName) {
  OrvAssetBundleWrapper w("bundle", Open(), true);
  {
    LogCapture log;
    EXPECT_EQ(w.LoadAsset("x", kText), nullptr);
    EXPECT_EQ(w.LoadAsset("y", nullptr), nullptr);
    EXPECT_TRUE(log.Has(LogLevel::Error,
                        "[OrvAssetBundleWrapper]:Can't LoadAsset assetName[x], assetType[Engine.TextAsset], "
                        "allAssetNames[a,b]"));
    EXPECT_TRUE(log.Has(LogLevel::Error,
                        "[OrvAssetBundleWrapper]:Can't LoadAsset assetName[y], assetType[], allAssetNames[a,b]"));
  }
  // The typed failure goes straight to the engine log, whatever the switches say.
  OrvLogHelper::s_EnableLogError = false;
  LogCapture log;
  // With the error switch off, the message of the second call is dropped while that of the
  // template call still arrives, so exactly one error is expected.
  EXPECT_EQ(w.LoadAsset<TextAsset>("x"), nullptr);
  EXPECT_EQ(w.LoadAsset("x", kText), nullptr);
  // Put back before the check, since the switch outlives this test.
  OrvLogHelper::s_EnableLogError = true;
  EXPECT_EQ(log.Errors(),
            std::vector<std::string>{"Can't LoadAsset<Engine.TextAsset> assetName[x], allAssetNames[a,b]"});
}

TEST_F(WrapperTest, CountsRetainsAndReleasesAtZeroOrWhenForced) {
  OrvAssetBundleWrapper w("bundle", Open(), true);
  EXPECT_FALSE(w.IsReleased());
  w.Retain();
  w.Retain();
  // Two retains and one release leave 2 - 1 = 1, so the bundle stays; the next release reaches 0
  // and lets it go.
  w.Release(false, false);
  EXPECT_EQ(w.RefCount(), 1);
  EXPECT_FALSE(w.IsReleased());
  w.Release(false, false);
  EXPECT_TRUE(w.IsReleased());

  OrvAssetBundleWrapper forced("bundle", Open(), true);
  forced.Retain();
  forced.Retain();
  // Forced, so the count of 2 does not hold the bundle back.
  forced.Release(true, false);
  EXPECT_TRUE(forced.IsReleased());
  // Releasing a released wrapper lowers the count below zero; FullRelease then does nothing.
  forced.Release(false, false);
  EXPECT_EQ(forced.RefCount(), -1);
  EXPECT_TRUE(forced.IsReleased());
}

TEST_F(WrapperTest, FullReleaseEmptiesTheWrapperAndPassesTheUnloadChoiceOn) {
  for (const bool unloadAll : {true, false}) {
    OrvAssetBundleWrapper w("bundle", Open(), true);
    w.Retain();
    const auto a = w.LoadAsset("a", kText);
    // Taken before the release, because the wrapper answers null for its bundle afterwards.
    const auto bundle = w.AssetBundle();
    w.FullRelease(unloadAll);
    EXPECT_EQ(w.AssetBundleName(), "");
    EXPECT_EQ(w.RefCount(), 0);
    EXPECT_EQ(w.AssetBundle(), nullptr);
    EXPECT_TRUE(w.IsReleased());
    EXPECT_TRUE(bundle->isUnloaded());
    EXPECT_EQ(engine::IsNull(a), unloadAll);
    // Passing true matters in the second round: a is still alive there, and an unload that ran
    // again could destroy it.
    w.FullRelease(true);
    EXPECT_EQ(engine::IsNull(a), unloadAll) << "a second FullRelease does nothing";

    // Initialised again, the wrapper starts with an empty cache.
    w.InitWrapper("again", Open(), true);
    // In the second round a is still alive, so a slot left over from before would answer with it.
    EXPECT_NE(w.LoadAsset("a", kText), a);
  }
}

TEST(WrapperPoolTest, KeepsAtMost256IdleWrappers) {
  OrvAssetBundleWrapperPool pool;
  std::vector<std::unique_ptr<OrvAssetBundleWrapper>> out;
  for (int i = 0; i < 300; ++i) out.push_back(pool.Get());
  EXPECT_TRUE(out.front()->IsReleased());
  // Used only as an address to compare. This wrapper goes back first, so it is among those kept,
  // while the last 300 - 256 = 44 find the pool full.
  const OrvAssetBundleWrapper* first = out.front().get();
  for (auto& w : out) pool.Return(std::move(w));
  EXPECT_EQ(pool.IdleCount(), OrvAssetBundleWrapperPool::kMaxIdle);
  bool reused = false;
  // Each wrapper taken here dies at the end of the statement instead of going back, so the loop
  // drains the idle ones.
  for (std::size_t i = 0; i < OrvAssetBundleWrapperPool::kMaxIdle; ++i) reused |= pool.Get().get() == first;
  EXPECT_TRUE(reused);
}

}  // namespace
