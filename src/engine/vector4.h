/*
 * Holds four floats that start at zero, with the usual vector arithmetic on them. Lengths,
 * normalised vectors and distances all build on sqrMagnitude. The operations leave their operands
 * unchanged and return new values, so calls can be nested freely.
 */
#pragma once
// A 4D vector (single precision): shader parameters, colours as vectors.

#include <cmath>

#include "engine/mathf.h"
#include "engine/vector3.h"

namespace engine {

struct Vector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_ = 0.0f, float w_ = 0.0f) : x(x_), y(y_), z(z_), w(w_) {}
  // Explicit, so a Vector3 does not silently become a Vector4 with w at 0.
  constexpr explicit Vector4(const Vector3& v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}

  static constexpr Vector4 zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
  static constexpr Vector4 one() { return {1.0f, 1.0f, 1.0f, 1.0f}; }

  float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // The unit vector of the same direction; zero for a (nearly) zero vector.
  Vector4 normalized() const {
    float m = magnitude();
    return m > 1e-5f ? Vector4{x / m, y / m, z / m, w / m} : zero();
  }

  static float Dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static float Distance(const Vector4& a, const Vector4& b) {
    return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}.magnitude();
  }
  static Vector4 Lerp(const Vector4& a, const Vector4& b, float t) {
    // Clamping keeps the result between a and b: from 2 to 6, t = 0.25 gives 3 and t = 1.5 gives
    // 6.
    t = Mathf::Clamp01(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
  }
  static Vector4 Scale(const Vector4& a, const Vector4& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }

  // Compares exactly, with no tolerance, so results that differ by rounding are unequal.
  friend constexpr bool operator==(const Vector4& a, const Vector4& b) = default;
};

}  // namespace engine
