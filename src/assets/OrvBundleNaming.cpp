/*
 * Derives bundle and asset names from a resource path by text alone, without looking at the disk.
 */
#include "assets/OrvBundleNaming.h"

#include "assets/OrvAssetConsts.h"
#include "base/OrvPathHelper.h"

namespace orv {

// "Ui/Shop.prefab" becomes "ui/shop-orvdot-prefab"; the escape is already lower case, so it is
// appended as it is.
std::string BundleNameOfResource(std::string_view resourceName) {
  std::string name;
  name.reserve(resourceName.size() + 16);
  for (const char c : resourceName) {
    if (c == '.')
      name.append(OrvAssetConsts::AssetBundleEscapeDot);
    else
      name.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return name;
}

std::string AssetNameOfResource(std::string_view resourceName) {
  return OrvPathHelper::Combine(OrvAssetConsts::ProjectBundlesFolder, resourceName);
}

}  // namespace orv
