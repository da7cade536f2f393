// A downloaded asset bundle: a zip archive of named assets with its index.
// Whatever opens, every asset it lists is loaded.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bundle_loading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  orv::fuzz::OpenAndLoadEverything(std::vector<std::uint8_t>(data, data + size));
  return 0;
}
