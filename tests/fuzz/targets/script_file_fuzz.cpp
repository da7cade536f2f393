// An encrypted script file: the 24-byte marker, then the XXTEA ciphertext.
// The loader's decoder turns it into the script or into none, never more.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz_check.h"
#include "scriptcrypto/LuaFileDecryptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::optional<std::vector<std::uint8_t>> file(std::in_place, data, data + size);
  LuaFileDecryptor{}.Decode(file);
  // A plain text cannot come out longer than the ciphertext it was in.
  if (file) ORV_FUZZ_CHECK(file->size() <= size);
  return 0;
}
