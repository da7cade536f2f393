#pragma once
// Opens bundle bytes and loads every asset the bundle lists, as the asset
// module does with a downloaded bundle.

#include <cstdint>
#include <vector>

#include "engine/asset_bundle.h"

namespace orv::fuzz {

inline void OpenAndLoadEverything(std::vector<std::uint8_t> bytes) {
  auto bundle = engine::AssetBundle::LoadFromMemory(std::move(bytes), "fuzz");
  if (!bundle) return;
  for (const std::string& name : bundle->GetAllAssetNames()) bundle->LoadAsset(name);
  bundle->Unload(true);
}

}  // namespace orv::fuzz
