#pragma once
// The built-in marker and key of encrypted script files. Both are settings of
// the build (ORV_SCRIPT_MARKER, ORV_SCRIPT_KEY); the binary holds them only
// masked, and each use rebuilds a short-lived copy that is wiped afterwards.
// Never put either in a log line or an error text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace orv {

class SecretBytes {
 public:
  static constexpr std::size_t kSize = 24;

  ~SecretBytes();
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  std::span<const std::uint8_t, kSize> bytes() const { return bytes_; }

 private:
  friend class ScriptSecret;
  SecretBytes(const volatile std::uint8_t* masked, const volatile std::uint8_t* mask);

  std::array<std::uint8_t, kSize> bytes_;
};

class ScriptSecret {
 public:
  static SecretBytes Marker();
  static SecretBytes Key();
};

}  // namespace orv
