#pragma once
// One way of answering the asset module's requests. The module asks its
// policies in order until one answers true.

#include <memory>
#include <optional>
#include <string_view>

#include "engine/object.h"

class OrvAssetModule;

class OrvLoadAssetPolicy {
 public:
  explicit OrvLoadAssetPolicy(OrvAssetModule& assetModule) : m_AssetModule(&assetModule) {}
  virtual ~OrvLoadAssetPolicy() = default;
  OrvLoadAssetPolicy(const OrvLoadAssetPolicy&) = delete;
  OrvLoadAssetPolicy& operator=(const OrvLoadAssetPolicy&) = delete;

  // assetName absent: none given; assetType null: absent.
  virtual bool LoadAsset(std::string_view resourceName, std::optional<std::string_view> assetName,
                         const engine::TypeInfo* assetType, std::shared_ptr<engine::Object>& loadedAsset) = 0;
  // The typed request (LoadAsset<T> with T's type); loadedAsset is of that type.
  virtual bool LoadAssetTyped(std::string_view resourceName, std::optional<std::string_view> assetName,
                              const engine::TypeInfo& assetType, std::shared_ptr<engine::Object>& loadedAsset) = 0;
  virtual bool LoadBundle(std::string_view assetBundleName) = 0;
  virtual bool UnloadBundle(std::string_view assetBundleName, bool forceUnload, bool unloadAllLoadedObjects) = 0;
  virtual bool LoadBundleByPath(std::optional<std::string_view> resourceName) = 0;
  virtual bool UnloadBundleByPath(std::optional<std::string_view> resourceName, bool forceUnload,
                                  bool unloadAllLoadedObjects) = 0;
  virtual void UnloadAllBundles(bool unloadAllLoadedObjects) = 0;
  virtual void ReleasePolicy(bool unloadAllLoadedObjects) = 0;

  template <class T>
  bool LoadAsset(std::string_view resourceName, std::optional<std::string_view> assetName,
                 std::shared_ptr<T>& loadedAsset) {
    std::shared_ptr<engine::Object> object;
    const bool handled = LoadAssetTyped(resourceName, assetName, T::StaticType(), object);
    loadedAsset = engine::ObjectCast<T>(object);
    return handled;
  }

 protected:
  OrvAssetModule* m_AssetModule;
};
