// The XML text of an RSA key, as a script or a server hands it over. Bad text
// is refused with an exception, never more.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/RSACHelp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view key(reinterpret_cast<const char*>(data), size);
  const std::vector<std::uint8_t> message = {'m', 's', 'g'};
  try {
    RSACHelp::RSAEncrypt(message, key);
  } catch (const std::exception&) {
  }
  try {
    RSACHelp::RSADecrypt(std::vector<std::uint8_t>(128, 1), key);
  } catch (const std::exception&) {
  }
  return 0;
}
