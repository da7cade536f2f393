#pragma once
// Builds an installed package (engine/package_archive.h): its identity file at
// the root and shipped files under "assets/". Written as a zip archive, or as
// a folder of the same layout for desktop players.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/package_identity.h"

namespace engine {

class PackageWriter {
 public:
  explicit PackageWriter(PackageIdentity identity) : identity_(std::move(identity)) {}

  // path_in_assets such as "OrvBundles/OrvAssetBundleMainManifest.json".
  void AddAsset(std::string path_in_assets, std::vector<std::uint8_t> bytes);

  // The package's bytes. Data that is compressed already (bundles, PNG) is
  // stored as it is, so reading it back costs no inflation.
  std::optional<std::vector<std::uint8_t>> FinishZip(std::string* error) const;
  // Writes the package's files into folder (which must exist).
  bool WriteFolder(const std::string& folder, std::string* error) const;

 private:
  PackageIdentity identity_;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> assets_;
};

}  // namespace engine
