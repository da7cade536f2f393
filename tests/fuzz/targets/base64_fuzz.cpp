// Base64 text from scripts and from RSA key elements. What decodes encodes
// back to text that decodes to the same bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/Base64.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes;
  try {
    bytes = orv::Base64Decode(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const orv::FormatError&) {
    return 0;
  }
  ORV_FUZZ_CHECK(orv::Base64Decode(orv::Base64Encode(bytes)) == bytes);
  return 0;
}
