#pragma once
// PNG reading and writing for textures (internal). Pixel arrays are bottom row first.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/color32.h"

namespace engine::detail {

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<Color32> pixels;
};

// Any PNG colour type and depth comes out as 8-bit RGBA; stored values are
// kept as they are (no gamma conversion), missing alpha reads as 255.
// False with a reason in `error` for data that is not a readable PNG or
// whose sides exceed `max_side`.
bool DecodePng(std::span<const std::uint8_t> data, int max_side, DecodedImage& out, std::string& error);

// Throws std::runtime_error when libpng fails.
std::vector<std::uint8_t> EncodePng(const std::vector<Color32>& pixels, int width, int height);

}  // namespace engine::detail
