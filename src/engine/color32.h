#pragma once
// A colour of four bytes, the pixel format of textures (red, green, blue, alpha).

#include <cmath>
#include <cstdint>

#include "engine/color.h"

namespace engine {

struct Color32 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  constexpr Color32() = default;
  constexpr Color32(std::uint8_t r_, std::uint8_t g_, std::uint8_t b_, std::uint8_t a_) : r(r_), g(g_), b(b_), a(a_) {}

  // Channels clamped to 0..1 and rounded to the nearest byte.
  static Color32 FromColor(const Color& c) {
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(Mathf::Clamp01(v) * 255.0f)); };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
  }
  constexpr Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

  friend constexpr bool operator==(const Color32& x, const Color32& y) = default;
};

static_assert(sizeof(Color32) == 4, "textures hand pixel arrays to PNG as packed RGBA bytes");

}  // namespace engine
