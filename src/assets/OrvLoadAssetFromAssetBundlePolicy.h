#pragma once
// The policy the asset module installs: maps a resource path to a bundle and
// an asset name (one bundle per resource path), opens the bundle with the
// bundles it depends on -- first from the outer (downloaded) folders, then from
// inside the installed package -- and counts references to every open bundle.

#include <memory>
#include <string>
#include <vector>

#include "assets/OrvAssetBundleWrapper.h"
#include "assets/OrvAssetBundleWrapperPool.h"
#include "assets/OrvMuggleLoadAssetPolicy.h"
#include "assets/StringMap.h"
#include "base/IOrvLogger.h"
#include "base/OrvLog.h"

class OrvLoadAssetFromAssetBundlePolicy : public OrvMuggleLoadAssetPolicy, public IOrvLogger {
 public:
  static constexpr OrvLog kOrvLog{};

  explicit OrvLoadAssetFromAssetBundlePolicy(OrvAssetModule& assetModule);
  using OrvLoadAssetPolicy::LoadAsset;

  bool LoadAsset(std::string_view resourceName, std::optional<std::string_view> assetName,
                 const engine::TypeInfo* assetType, std::shared_ptr<engine::Object>& loadedAsset) override;
  bool LoadAssetTyped(std::string_view resourceName, std::optional<std::string_view> assetName,
                      const engine::TypeInfo& assetType, std::shared_ptr<engine::Object>& loadedAsset) override;
  // True even when the bundle could not be opened (the log says why); the
  // bundles this call retained are then given back again.
  bool LoadBundle(std::string_view assetBundleName) override;
  bool UnloadBundle(std::string_view assetBundleName, bool forceUnload, bool unloadAllLoadedObjects) override;
  bool LoadBundleByPath(std::optional<std::string_view> resourceName) override;
  bool UnloadBundleByPath(std::optional<std::string_view> resourceName, bool forceUnload,
                          bool unloadAllLoadedObjects) override;
  void UnloadAllBundles(bool unloadAllLoadedObjects) override;
  void ReleasePolicy(bool unloadAllLoadedObjects) override;

  // The open bundle's wrapper, or null.
  const OrvAssetBundleWrapper* FindOpenBundle(std::string_view assetBundleName) const;
  std::size_t OpenBundleCount() const { return m_AssetBundles.size(); }
  static OrvAssetBundleWrapperPool& SharedWrapperPool();

 private:
  using CountTable = std::vector<std::pair<std::string, std::int64_t>>;

  static std::string GetAssetBundleNameByPath(std::string_view resourceName);
  std::string GetAssetNameByPath(std::string_view resourceName) const;
  const std::vector<std::string>& GetSortedDependencies(std::string_view assetBundleName);
  void CollectDependencies(std::vector<std::string>& parents, const std::string& assetBundleName, CountTable& counts,
                           orv::StringMap<std::size_t>& countIndex);
  std::vector<std::string> GetAssetBundleAllDependencies(std::string_view assetBundleName);
  // True when the bundle is open afterwards (and was retained by this call).
  bool LoadOneBundle(const std::string& assetBundleName);
  void UnloadOneBundle(std::string_view assetBundleName, bool forceUnload, bool unloadAllLoadedObjects);
  std::optional<std::string> SearchOuterBundlePath(std::string_view assetBundleName) const;
  std::shared_ptr<engine::AssetBundle> TryLoadOneBundleAtOuterPath(std::string_view assetBundleName);
  std::shared_ptr<engine::AssetBundle> TryLoadOneBundleAtInnerPath(std::string_view assetBundleName);
  bool LoadResolvedAsset(std::string_view assetName, const std::string& bundleName, const engine::TypeInfo* assetType,
                         bool typed, std::shared_ptr<engine::Object>& loadedAsset);

  static std::unique_ptr<OrvAssetBundleWrapperPool> s_SharedWrapperPool;
  orv::StringMap<std::unique_ptr<OrvAssetBundleWrapper>> m_AssetBundles;
  orv::StringMap<std::vector<std::string>> m_CacheSortedAssetBundleDependencies;
};
