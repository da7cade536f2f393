#pragma once
// The compositor's pixel arithmetic (internal), shared by sprites and the UI:
//   out = (src·a + dst·(255 − a) + 127) / 255 per colour byte, a = src alpha,
//   out alpha = a + (dst alpha·(255 − a) + 127) / 255.

#include <cstdint>

#include "engine/color32.h"

namespace engine::detail {

inline std::uint8_t Mul255(int a, int b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

inline Color32 Tint(Color32 texel, Color32 tint) {
  return {Mul255(texel.r, tint.r), Mul255(texel.g, tint.g), Mul255(texel.b, tint.b), Mul255(texel.a, tint.a)};
}

inline void BlendOver(Color32& dst, Color32 src) {
  const int a = src.a;
  if (a == 0) return;
  if (a == 255) {
    dst = src;
    return;
  }
  const int keep = 255 - a;
  dst.r = static_cast<std::uint8_t>((src.r * a + dst.r * keep + 127) / 255);
  dst.g = static_cast<std::uint8_t>((src.g * a + dst.g * keep + 127) / 255);
  dst.b = static_cast<std::uint8_t>((src.b * a + dst.b * keep + 127) / 255);
  dst.a = static_cast<std::uint8_t>(a + (dst.a * keep + 127) / 255);
}

}  // namespace engine::detail
