/*
 * Finds a script by turning its name into one resource name per search folder and asking the asset
 * manager for each in turn. The first hit is decoded, reported through OnLuaFileLoaded and
 * returned; with no hit, or no folders, the result is nullopt.
 */
#include "lua/RuntimeLuaFileLoader.h"

#include <algorithm>

#include "assets/OrvAssetBundleMgr.h"
#include "base/OrvLogHelper.h"
#include "base/OrvPathHelper.h"
#include "engine/text_asset.h"
#include "lua/LuaConst.h"

namespace {
// Every dot becomes a slash, so names are given without the extension: "a.lua" would be looked for
// as a/lua.lua.
std::string SlashName(const std::string& luaFileName) {
  std::string slashName = luaFileName;
  std::replace(slashName.begin(), slashName.end(), '.', '/');
  return slashName;
}
}  // namespace

std::vector<std::string> RuntimeLuaFileLoader::ResourceNamesFor(const std::string& luaFileName) const {
  const std::string fileName = SlashName(luaFileName) + std::string(LuaConst::LUA_EXT);
  std::vector<std::string> names;
  for (const std::string& folder : m_SearchPaths) names.push_back(OrvPathHelper::Combine(folder, fileName));
  return names;
}

std::optional<std::vector<std::uint8_t>> RuntimeLuaFileLoader::ReadLuaFile(const std::string& luaFileName) {
  const std::string slashName = SlashName(luaFileName);
  // A copy: a callback or a decoder may change the search folders.
  const std::vector<std::string> resourceNames = ResourceNamesFor(luaFileName);
  for (const std::string& resourceName : resourceNames) {
    auto asset = OrvAssetBundleMgr::GetAssetByPath<engine::TextAsset>(resourceName);
    if (engine::IsNull(asset)) continue;
    OrvLogHelper::Log(*this, "ReadLuaFile succeed luaFileName[" + slashName + "] resourceName[" + resourceName + "]");
    std::optional<std::vector<std::uint8_t>> bytes = asset->bytes();
    // The decoder works on the optional itself. If it leaves it empty, the caller sees a failed
    // read and later folders are not tried.
    if (m_DataDecoder) m_DataDecoder(bytes);
    OnLuaFileLoaded(slashName, resourceName, LuaFileSourceType::AssetBundle);
    return bytes;
  }
  OrvLogHelper::Log(*this, "ReadLuaFile failed luaFileName[" + slashName + "]");
  return std::nullopt;
}
