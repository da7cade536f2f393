// A PNG image, as a bundle or a script hands it to a texture.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "engine/texture2d.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto texture = std::make_shared<engine::Texture2D>(2, 2);
  texture->LoadImage(std::span(data, size));
  return 0;
}
