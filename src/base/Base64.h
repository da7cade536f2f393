#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks), shared by
// the scripts' helpers and the XML key form of RSA keys.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Text that is not what a decoder accepts (here: not Base64).
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string Base64Encode(std::span<const std::uint8_t> bytes);
inline std::string Base64Encode(std::string_view text) {
  return Base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Spaces, tabs and line breaks are skipped, as text pasted or wrapped by a
// server often carries them. Anything else outside the alphabet, a length that
// is not a whole number of 4-character groups, or "=" anywhere but in the last
// one or two places throws FormatError.
std::vector<std::uint8_t> Base64Decode(std::string_view text);

}  // namespace orv
