/*
 * Holds one opened bundle from InitWrapper until its last or forced Release, and serves assets
 * from a cache before asking the bundle. A load tries the cache, then the bundle, and stores what
 * it finds. The cache is a single first slot plus a map by name and type that is made only when a
 * second asset needs it. FullRelease empties everything, which leaves the wrapper ready for
 * another InitWrapper.
 */
#include "assets/OrvAssetBundleWrapper.h"

#include "assets/OrvLogText.h"
#include "base/OrvLogHelper.h"
#include "engine/log.h"

OrvAssetBundleWrapper::OrvAssetBundleWrapper(std::string name, std::shared_ptr<engine::AssetBundle> ab, bool useCache) {
  InitWrapper(std::move(name), std::move(ab), useCache);
}

void OrvAssetBundleWrapper::InitWrapper(std::string name, std::shared_ptr<engine::AssetBundle> ab, bool useCache) {
  m_AssetBundleName = std::move(name);
  m_AssetBundle = std::move(ab);
  m_UseCache = useCache;
  // The count starts at 0, so whoever opens the bundle has to call Retain for its own request. The
  // caches are not touched here; they are empty if the wrapper is new or was fully released.
  m_RefCount = 0;
  m_IsReleased = false;
}

void OrvAssetBundleWrapper::Release(bool forceRelease, bool unloadAllLoadedObjects) {
  --m_RefCount;
  // After two Retain calls, the first Release leaves 1 and keeps the bundle open, and the second
  // reaches 0 and closes it. A forced one closes it at any count.
  if (m_RefCount <= 0 || forceRelease) FullRelease(unloadAllLoadedObjects);
}

void OrvAssetBundleWrapper::FullRelease(bool unloadAllLoadedObjects) {
  if (m_IsReleased) return;
  if (m_AssetBundle) m_AssetBundle->Unload(unloadAllLoadedObjects);
  m_RefCount = 0;
  m_AssetBundle.reset();
  m_AssetBundleName.clear();
  ClearAllCaches();
  m_IsReleased = true;
}

void OrvAssetBundleWrapper::ClearAllCaches() {
  m_FirstAssetName.reset();
  m_FirstAssetCache.reset();
  m_AssetsCacheDict.reset();
}

bool OrvAssetBundleWrapper::TryGetAssetFromCache(std::string_view assetName, const engine::TypeInfo* assetType,
                                                 std::shared_ptr<engine::Object>& asset) {
  asset.reset();
  if (!m_UseCache) return false;
  // The type must match the asset's own type exactly; a request for a base type goes on to the
  // map. A null type accepts whatever the slot holds.
  if (m_FirstAssetName && *m_FirstAssetName == assetName &&
      (!assetType || assetType == &m_FirstAssetCache->GetType())) {
    // The pointer can still be set after the engine has destroyed the object, so the engine's own
    // test decides.
    if (!engine::IsNull(m_FirstAssetCache)) {
      asset = m_FirstAssetCache;
      return true;
    }
    // Destroyed since it was cached: free the slot so the reload can take it.
    m_FirstAssetName.reset();
    m_FirstAssetCache.reset();
    return false;
  }
  // The map needs a type as its second key, so an untyped request that misses the first slot goes
  // to the bundle.
  if (m_AssetsCacheDict && assetType) {
    const auto byName = m_AssetsCacheDict->find(assetName);
    if (byName == m_AssetsCacheDict->end()) return false;
    const auto byType = byName->second.find(assetType);
    if (byType == byName->second.end()) return false;
    if (engine::IsNull(byType->second)) {
      byName->second.erase(byType);
      return false;
    }
    asset = byType->second;
    return true;
  }
  return false;
}

void OrvAssetBundleWrapper::AddAssetToCache(const std::shared_ptr<engine::Object>& asset, std::string_view assetName,
                                            const engine::TypeInfo* assetType) {
  if (!m_UseCache) return;
  if (!assetType) assetType = &asset->GetType();
  // The first slot is taken only while no map exists. Once there is one, new assets go there even
  // if the slot has been freed.
  if (!m_FirstAssetName && !m_AssetsCacheDict) {
    m_FirstAssetName = std::string(assetName);
    m_FirstAssetCache = asset;
    return;
  }
  if (!m_AssetsCacheDict) m_AssetsCacheDict = std::make_unique<orv::StringMap<TypeCache>>();
  auto byName = m_AssetsCacheDict->find(assetName);
  if (byName == m_AssetsCacheDict->end())
    byName = m_AssetsCacheDict->emplace(std::string(assetName), TypeCache{}).first;
  byName->second[assetType] = asset;
}

std::shared_ptr<engine::Object> OrvAssetBundleWrapper::LoadFromBundle(std::string_view assetName,
                                                                      const engine::TypeInfo* assetType) {
  // After a release there is no bundle, and the request then fails like one for an unknown asset.
  if (!m_AssetBundle) return nullptr;
  return assetType ? m_AssetBundle->LoadAsset(assetName, *assetType) : m_AssetBundle->LoadAsset(assetName);
}

std::string OrvAssetBundleWrapper::AllAssetNames() const {
  std::string joined;
  if (!m_AssetBundle) return joined;
  for (const std::string& name : m_AssetBundle->GetAllAssetNames()) {
    if (!joined.empty()) joined += ',';
    joined += name;
  }
  return joined;
}

std::shared_ptr<engine::Object> OrvAssetBundleWrapper::LoadAsset(std::string_view assetName,
                                                                 const engine::TypeInfo* assetType) {
  std::shared_ptr<engine::Object> asset;
  if (TryGetAssetFromCache(assetName, assetType, asset)) return asset;
  asset = LoadFromBundle(assetName, assetType);
  // Only found assets are cached, so a repeated failing request asks the bundle and logs again.
  if (!engine::IsNull(asset)) {
    AddAssetToCache(asset, assetName, assetType);
    return asset;
  }
  orv::LogError(*this, [&] {
    return "Can't LoadAsset assetName[" + std::string(assetName) + "], assetType[" +
           std::string(orv::TypeText(assetType)) + "], allAssetNames[" + AllAssetNames() + "]";
  });
  return nullptr;
}

// LoadAsset<T> casts this result without a check, so an asset of another type must not be returned
// here.
std::shared_ptr<engine::Object> OrvAssetBundleWrapper::LoadAssetAs(std::string_view assetName,
                                                                   const engine::TypeInfo& assetType) {
  std::shared_ptr<engine::Object> asset;
  if (TryGetAssetFromCache(assetName, &assetType, asset)) return asset;
  asset = LoadFromBundle(assetName, &assetType);
  if (!engine::IsNull(asset)) {
    AddAssetToCache(asset, assetName, &assetType);
    return asset;
  }
  engine::Log::Error("Can't LoadAsset<" + std::string(assetType.full_name) + "> assetName[" + std::string(assetName) +
                     "], allAssetNames[" + AllAssetNames() + "]");
  return nullptr;
}
