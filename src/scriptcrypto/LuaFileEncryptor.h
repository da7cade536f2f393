#pragma once
// Writes script files in the form LuaFileDecryptor reads, with the same
// built-in marker and key (orv-pack's encrypt command).

#include <cstdint>
#include <span>
#include <vector>

namespace orv {

class LuaFileEncryptor {
 public:
  static std::vector<std::uint8_t> Encrypt(std::span<const std::uint8_t> plainScript);
  // True when the file already carries the built-in marker.
  static bool IsEncrypted(std::span<const std::uint8_t> file);
};

}  // namespace orv
