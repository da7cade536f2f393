/*
 * Turns the asset module's search folders into text for messages, outer folders first and then
 * inner ones, each group in the order the module returns it. An empty streaming-assets path counts
 * as no installed package, and inner folders are then described without a path.
 */
#include "assets/BundleSearchPlaces.h"

#include "assets/InstalledPackage.h"
#include "assets/OrvAssetConsts.h"
#include "assets/OrvAssetModule.h"
#include "engine/application.h"

namespace orv {

bool HasInstalledPackage() { return !engine::Application::streamingAssetsPath().empty(); }

std::string DescribeOuterFolder(std::string_view folder) {
  const std::string name = folder == OrvAssetConsts::UpdateDataPath() ? "the update folder" : "the folder";
  return name + " [" + std::string(folder) + "]";
}

std::string DescribeInnerFolder(std::string_view folder) {
  if (!HasInstalledPackage()) return "the package (none is installed)";
  // An empty name gives the folder's own path; trailing slashes are then cut, though a lone "/"
  // stays.
  std::string path = InnerBundlePath(folder, "");
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return "the package [" + path + "]";
}

std::string DescribeBundleSearchPlaces(OrvAssetModule& module) {
  std::string places;
  auto add = [&](const std::string& place) { places += (places.empty() ? "" : ", then ") + place; };
  for (const std::string& folder : module.OuterSearchPaths()) add(DescribeOuterFolder(folder));
  for (const std::string& folder : module.InnerSearchPaths()) add(DescribeInnerFolder(folder));
  return places.empty() ? "no folder (the asset module has none)" : places;
}

}  // namespace orv
