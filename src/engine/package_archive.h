#pragma once
// Reading files out of the installed package: a zip archive laid out like a
// phone app's package, its shipped files under "assets/" and its identity in
// "orv-package.properties" at the root (engine/package_identity.h).
//
// A path into the package is written "<package file>!assets/<path>" (also
// "<package file>!/assets/<path>"). Opened packages stay open and are opened
// again when the file on disk changes. Safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class PackageArchive {
 public:
  struct Location {
    std::string package_path;
    std::string entry;  // "assets/..."
  };

  // Splits a path into the package; none for a plain file path.
  static std::optional<Location> SplitPath(std::string_view path);
  // "<package file>!assets/<path in assets>".
  static std::string PathInAssets(std::string_view package_path, std::string_view path_in_assets);

  // One entry of a package; none (error says why) when the package cannot be
  // opened or holds no such entry.
  static std::optional<std::vector<std::uint8_t>> ReadEntry(const std::string& package_path, std::string_view entry,
                                                            std::string* error);
  // Closes every package kept open.
  static void CloseAll();
};

}  // namespace engine
