#pragma once
// Layout of an encrypted script file: a 24-byte marker, then the XXTEA
// ciphertext of the script. The marker and key are parameters here so the
// layout can be exercised with any pair; the player and orv-pack use the
// built-in pair (LuaFileDecryptor, LuaFileEncryptor).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orv {

class ScriptFileFormat {
 public:
  static constexpr std::size_t kMarkerLength = 24;

  // True when file begins with the 24 marker bytes.
  static bool HasMarker(std::span<const std::uint8_t> file, std::span<const std::uint8_t, kMarkerLength> marker);

  static std::vector<std::uint8_t> Encrypt(std::span<const std::uint8_t> plain,
                                           std::span<const std::uint8_t, kMarkerLength> marker,
                                           std::span<const std::uint8_t> key);

  // Replaces a marked file by its decryption (none when that fails); leaves
  // shorter files, unmarked files and none as they are.
  static void Decode(std::optional<std::vector<std::uint8_t>>& byteData,
                     std::span<const std::uint8_t, kMarkerLength> marker, std::span<const std::uint8_t> key);
};

}  // namespace orv
