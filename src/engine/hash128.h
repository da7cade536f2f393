#pragma once
// The engine's 128-bit hash value, written as 32 hexadecimal digits (two per
// byte, first byte first). The all-zero value stands for "no hash".

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Hash128 {
 public:
  constexpr Hash128() = default;
  explicit constexpr Hash128(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

  // Exactly 32 hex digits, either case; anything else gives none.
  static std::optional<Hash128> TryParse(std::string_view hex);
  // As TryParse, with the zero hash for text that is not a hash.
  static Hash128 Parse(std::string_view hex);

  // 32 lower-case hex digits.
  std::string ToString() const;
  bool isValid() const;
  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  friend bool operator==(const Hash128&, const Hash128&) = default;
  friend auto operator<=>(const Hash128&, const Hash128&) = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace engine
