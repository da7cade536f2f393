/*
 * Converts 128-bit hashes to and from hex text, the high half of each byte first.
 */
#include "engine/hash128.h"

namespace engine {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<Hash128> Hash128::TryParse(std::string_view hex) {
  if (hex.size() != 32) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // The digits "a7" give high 10 and low 7, so the byte is 10 * 16 + 7 = 167.
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return Hash128(bytes);
}

// Bad text and 32 zeros both give the zero hash; a caller who must tell them apart needs TryParse.
Hash128 Hash128::Parse(std::string_view hex) { return TryParse(hex).value_or(Hash128()); }

std::string Hash128::ToString() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(32, '0');
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    text[2 * i] = kDigits[bytes_[i] >> 4];
    text[2 * i + 1] = kDigits[bytes_[i] & 0xF];
  }
  return text;
}

bool Hash128::isValid() const {
  for (auto b : bytes_)
    if (b != 0) return true;
  return false;
}

}  // namespace engine
