#pragma once
// Writes the bundle file format that AssetBundle reads (engine/asset_bundle.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AssetBundleWriter {
 public:
  // Throws std::invalid_argument for an empty name, the index's own name, or
  // a name already added (names compare without regard to ASCII case).
  void Add(std::string asset_name, std::string kind, std::vector<std::uint8_t> bytes);
  void AddText(std::string asset_name, std::string_view text);

  // The bundle file's bytes; none when the archive cannot be built.
  std::optional<std::vector<std::uint8_t>> Finish(std::string* error) const;

 private:
  struct Asset {
    std::string name;
    std::string kind;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Asset> assets_;
};

}  // namespace engine
