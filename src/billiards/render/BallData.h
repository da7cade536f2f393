#pragma once
// The flat source image of a ball's surface, built from the table's pattern
// mask and glyph strip, and the pixel conventions the ball painter shares:
// images are stored bottom row first, packed colours are 0xAARRGGBB.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/color32.h"

namespace Billiards {

class BallData {
 public:
  // Base colour of a numbered ball where the mask is empty.
  static std::uint32_t backColor;
  static constexpr std::uint32_t BLACK = 0x231509;
  // Ball colours without alpha: ball n uses colors[(n - 1) mod 8].
  static std::array<std::uint32_t, 8> colors;

  // The W x H source image of ball `number`, W x H the mask's size: the cue
  // ball (0) is white with a dot in the middle; other balls blend their colour
  // over backColor by the mask and print their glyph in the middle. Throws
  // std::invalid_argument when the mask or the glyph strip is not set, and
  // std::out_of_range for a negative number, a glyph cell outside the strip or
  // a strip wider than the mask.
  static std::vector<engine::Color32> GetBallData(int number);

  // x + (height - 1 - y) * width: column x, row y from the top.
  static std::int32_t GetPixelIndex(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    return x + (height - 1 - y) * width;
  }
  static std::uint32_t GetUintColor32(const engine::Color32& color) {
    return (static_cast<std::uint32_t>(color.a) << 24) + (static_cast<std::uint32_t>(color.r) << 16) +
           (static_cast<std::uint32_t>(color.g) << 8) + color.b;
  }
  static void GetColor32(engine::Color32& color, std::uint32_t uintColor) {
    color.r = static_cast<std::uint8_t>(uintColor >> 16);
    color.g = static_cast<std::uint8_t>(uintColor >> 8);
    color.b = static_cast<std::uint8_t>(uintColor);
    color.a = static_cast<std::uint8_t>(uintColor >> 24);
  }
};

}  // namespace Billiards
