/*
 * Holds a colour and blends or multiplies it channel by channel, alpha included. Nothing here
 * clamps the channels themselves, so a colour can hold values outside 0..1.
 */
#pragma once
// A colour with float channels, 0..1 each (tints, background colours).

#include "engine/mathf.h"

namespace engine {

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  // Opaque by default, so Color() equals black(), not clear().
  float a = 1.0f;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

  static constexpr Color white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
  static constexpr Color black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
  static constexpr Color clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
  static constexpr Color red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
  static constexpr Color green() { return {0.0f, 1.0f, 0.0f, 1.0f}; }
  static constexpr Color blue() { return {0.0f, 0.0f, 1.0f, 1.0f}; }

  static Color Lerp(const Color& x, const Color& y, float t) {
    // Keeps the result between x and y: t = 1.5 gives y, and t = 0.25 from black to white gives
    // 0.25 grey with alpha 1.
    t = Mathf::Clamp01(t);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
  }

  friend constexpr Color operator*(const Color& x, const Color& y) {
    return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
  }
  friend constexpr bool operator==(const Color& x, const Color& y) = default;
};

}  // namespace engine
