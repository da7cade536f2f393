/*
 * Forwards static calls to the asset module of the current game. Each call looks the module up
 * afresh through Module and keeps no state, so a change of game takes effect at the next call. The
 * shared pointer holds the module alive until the forwarded call returns.
 */
#include "assets/OrvAssetBundleMgr.h"

#include "base/OrvGameContext.h"

std::shared_ptr<OrvAssetModule> OrvAssetBundleMgr::Module() {
  // A destroyed game reads as no game, as the engine's null test has it.
  const auto game = OrvCurrentGame::Get();
  // The null test has to come first, as the second test dereferences game. The module returned
  // below may itself be null, which is why callers test the result.
  if (!game || game->IsGameDestroyed()) return nullptr;
  return game->GetAssetModule();
}

std::shared_ptr<engine::Object> OrvAssetBundleMgr::GetAsset(std::string_view resourceName,
                                                            std::optional<std::string_view> assetName,
                                                            const engine::TypeInfo* assetType) {
  auto module = Module();
  return module ? module->GetAsset(resourceName, assetName, assetType) : nullptr;
}

std::shared_ptr<engine::Object> OrvAssetBundleMgr::GetAssetByPath(std::string_view resourceName,
                                                                  const engine::TypeInfo* assetType) {
  // An absent asset name tells the module that only the resource path was given; an empty name
  // would be a different request.
  return GetAsset(resourceName, std::nullopt, assetType);
}

void OrvAssetBundleMgr::LoadBundle(std::string_view bundleName) {
  if (auto module = Module()) module->LoadBundle(bundleName);
}

void OrvAssetBundleMgr::UnloadBundle(std::string_view bundleName, bool forceUnload, bool unloadAllLoadedObjects) {
  if (auto module = Module()) module->UnloadBundle(bundleName, forceUnload, unloadAllLoadedObjects);
}

void OrvAssetBundleMgr::LoadBundleByPath(std::optional<std::string_view> resourceName) {
  if (auto module = Module()) module->LoadBundleByPath(resourceName);
}

void OrvAssetBundleMgr::UnloadBundleByPath(std::optional<std::string_view> resourceName, bool forceUnload,
                                           bool unloadAllLoadedObjects) {
  if (auto module = Module()) module->UnloadBundleByPath(resourceName, forceUnload, unloadAllLoadedObjects);
}

void OrvAssetBundleMgr::UnloadAllBundles(bool unloadAllLoadedObjects) {
  if (auto module = Module()) module->UnloadAllBundles(unloadAllLoadedObjects);
}
