#pragma once
// Static facade over the current game's asset module, for code and scripts
// that do not hold the module. With no current game (or a destroyed one, or
// one without an asset module) operations do nothing and requests give none.

#include <memory>
#include <optional>
#include <string_view>

#include "assets/OrvAssetModule.h"
#include "engine/object.h"

class OrvAssetBundleMgr {
 public:
  static std::shared_ptr<engine::Object> GetAsset(std::string_view resourceName,
                                                  std::optional<std::string_view> assetName,
                                                  const engine::TypeInfo* assetType);
  template <class T>
  static std::shared_ptr<T> GetAsset(std::string_view resourceName, std::optional<std::string_view> assetName) {
    auto module = Module();
    return module ? module->GetAsset<T>(resourceName, assetName) : nullptr;
  }
  static std::shared_ptr<engine::Object> GetAssetByPath(std::string_view resourceName,
                                                        const engine::TypeInfo* assetType);
  // The script loader's call: GetAssetByPath<engine::TextAsset>("Lua/LuaPart/vanto/VantoScene.lua").
  template <class T>
  static std::shared_ptr<T> GetAssetByPath(std::string_view resourceName) {
    return GetAsset<T>(resourceName, std::nullopt);
  }

  static void LoadBundle(std::string_view bundleName);
  static void UnloadBundle(std::string_view bundleName, bool forceUnload, bool unloadAllLoadedObjects);
  static void LoadBundleByPath(std::optional<std::string_view> resourceName);
  static void UnloadBundleByPath(std::optional<std::string_view> resourceName, bool forceUnload,
                                 bool unloadAllLoadedObjects);
  static void UnloadAllBundles(bool unloadAllLoadedObjects);

 private:
  static std::shared_ptr<OrvAssetModule> Module();
};
