// orv-sim's shot input, as a game server passes a client's shot on. Bad input
// is refused with BadInput, never more.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shot_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> warnings;
  try {
    orvsim::ParseShotInput(std::string_view(reinterpret_cast<const char*>(data), size), warnings);
  } catch (const orvsim::BadInput&) {
  }
  return 0;
}
