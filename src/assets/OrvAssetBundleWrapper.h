#pragma once
// One opened bundle: counts the load requests that keep it open and caches the
// assets taken out of it. Used by the bundle load policy only.
//
// The first cached asset has a slot of its own, so a bundle that gives out one
// asset under one type (the common case: one bundle per resource path)
// allocates no map. A cached asset that has been destroyed since is dropped
// from the cache and loaded again.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "assets/StringMap.h"
#include "base/IOrvLogger.h"
#include "base/OrvLog.h"
#include "engine/asset_bundle.h"
#include "engine/object.h"

class OrvAssetBundleWrapper : public IOrvLogger {
 public:
  static constexpr OrvLog kOrvLog{};

  // Released, cache on: what the pool makes.
  OrvAssetBundleWrapper() = default;
  OrvAssetBundleWrapper(std::string name, std::shared_ptr<engine::AssetBundle> ab, bool useCache);

  const std::string& AssetBundleName() const { return m_AssetBundleName; }
  std::int32_t RefCount() const { return m_RefCount; }
  const std::shared_ptr<engine::AssetBundle>& AssetBundle() const { return m_AssetBundle; }
  bool IsReleased() const { return m_IsReleased; }

  void InitWrapper(std::string name, std::shared_ptr<engine::AssetBundle> ab, bool useCache);
  void Retain() { ++m_RefCount; }
  // Down by one; at 0 or below, or when forced, the bundle is released.
  void Release(bool forceRelease, bool unloadAllLoadedObjects);
  // Unloads the bundle and empties the wrapper; nothing when released already.
  void FullRelease(bool unloadAllLoadedObjects);

  // assetType null: any type. None (and an error line) when the bundle has no
  // such asset.
  std::shared_ptr<engine::Object> LoadAsset(std::string_view assetName, const engine::TypeInfo* assetType);
  // The typed request; its failure line goes straight to the engine's error log.
  std::shared_ptr<engine::Object> LoadAssetAs(std::string_view assetName, const engine::TypeInfo& assetType);
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view assetName) {
    return std::static_pointer_cast<T>(LoadAssetAs(assetName, T::StaticType()));
  }

  void ClearAllCaches();

 private:
  using TypeCache = std::unordered_map<const engine::TypeInfo*, std::shared_ptr<engine::Object>>;

  bool TryGetAssetFromCache(std::string_view assetName, const engine::TypeInfo* assetType,
                            std::shared_ptr<engine::Object>& asset);
  void AddAssetToCache(const std::shared_ptr<engine::Object>& asset, std::string_view assetName,
                       const engine::TypeInfo* assetType);
  std::shared_ptr<engine::Object> LoadFromBundle(std::string_view assetName, const engine::TypeInfo* assetType);
  std::string AllAssetNames() const;

  std::string m_AssetBundleName;
  std::int32_t m_RefCount = 0;
  std::shared_ptr<engine::AssetBundle> m_AssetBundle;
  bool m_IsReleased = true;
  bool m_UseCache = true;
  std::optional<std::string> m_FirstAssetName;
  std::shared_ptr<engine::Object> m_FirstAssetCache;
  std::unique_ptr<orv::StringMap<TypeCache>> m_AssetsCacheDict;
};
