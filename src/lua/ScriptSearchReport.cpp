/*
 * Rebuilds the resource names for a script that was not found and joins them, their bundles and
 * the bundle search places into one message.
 */
#include "lua/ScriptSearchReport.h"

#include <algorithm>

#include "assets/BundleSearchPlaces.h"
#include "assets/OrvBundleNaming.h"
#include "base/OrvGameContext.h"
#include "base/OrvPathHelper.h"
#include "lua/BaseLuaFileLoader.h"
#include "lua/LuaConst.h"

std::string DescribeScriptSearch(const BaseLuaFileLoader* loader, const std::string& luaFileName) {
  if (!loader || loader->SearchPaths().empty()) return " (the script loader has no search folders)";
  std::string slashName = luaFileName;
  // Has to match the naming in RuntimeLuaFileLoader::ResourceNamesFor, or the message would list
  // files that were not tried: "a.b" in folder Pavex gives Pavex/a/b.lua in both.
  std::replace(slashName.begin(), slashName.end(), '.', '/');
  const std::string fileName = slashName + std::string(LuaConst::LUA_EXT);
  std::string resources;
  std::string bundles;
  for (const std::string& folder : loader->SearchPaths()) {
    const std::string resource = OrvPathHelper::Combine(folder, fileName);
    resources += (resources.empty() ? "" : ", ") + resource;
    bundles +=
        (bundles.empty() ? "" : ", ") + orv::BundleNameOfResource(resource + std::string(orv::kScriptAssetSuffix));
  }
  // Empty when no game is running; the report is still made, with a note in place of the folders.
  const auto module = OrvCurrentGame::AssetModule();
  const std::string places = module ? orv::DescribeBundleSearchPlaces(*module) : "no asset module (no game is running)";
  return ": looked for " + resources + " (the bundles " + bundles + ") in " + places;
}
