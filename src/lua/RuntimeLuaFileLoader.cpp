#include "lua/RuntimeLuaFileLoader.h"

#include <algorithm>

#include "assets/OrvAssetBundleMgr.h"
#include "base/OrvLogHelper.h"
#include "base/OrvPathHelper.h"
#include "engine/text_asset.h"
#include "lua/LuaConst.h"

std::optional<std::vector<std::uint8_t>> RuntimeLuaFileLoader::ReadLuaFile(const std::string& luaFileName) {
  std::string slashName = luaFileName;
  std::replace(slashName.begin(), slashName.end(), '.', '/');
  const std::string fileName = slashName + std::string(LuaConst::LUA_EXT);

  // Copy the list: a callback or a decoder may change the search folders.
  const std::vector<std::string> folders = m_SearchPaths;
  for (const std::string& folder : folders) {
    const std::string resourceName = OrvPathHelper::Combine(folder, fileName);
    auto asset = OrvAssetBundleMgr::GetAssetByPath<engine::TextAsset>(resourceName);
    if (engine::IsNull(asset)) continue;
    OrvLogHelper::Log(*this, "ReadLuaFile succeed luaFileName[" + slashName + "] resourceName[" + resourceName + "]");
    std::optional<std::vector<std::uint8_t>> bytes = asset->bytes();
    if (m_DataDecoder) m_DataDecoder(bytes);
    OnLuaFileLoaded(slashName, resourceName, LuaFileSourceType::AssetBundle);
    return bytes;
  }
  OrvLogHelper::Log(*this, "ReadLuaFile failed luaFileName[" + slashName + "]");
  return std::nullopt;
}
