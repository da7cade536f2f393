/*
 * Holds three floats with the arithmetic for points, directions and scales, along with conversions
 * to and from Vector2. The free operators are built on the compound ones, so a change to a
 * compound operator changes both forms.
 */
#pragma once
// A 3D point, direction or scale in scene units (single precision).

#include <cmath>

#include "engine/mathf.h"
#include "engine/vector2.h"

namespace engine {

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  // The default z lets a flat point be written with two numbers, on the plane z = 0.
  constexpr Vector3(float x_, float y_, float z_ = 0.0f) : x(x_), y(y_), z(z_) {}
  // Both conversions are explicit, so dropping z, or filling it with 0, has to be spelled out by
  // the caller.
  constexpr explicit Vector3(Vector2 v) : x(v.x), y(v.y), z(0.0f) {}
  constexpr explicit operator Vector2() const { return {x, y}; }

  static constexpr Vector3 zero() { return {0.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 one() { return {1.0f, 1.0f, 1.0f}; }
  static constexpr Vector3 up() { return {0.0f, 1.0f, 0.0f}; }
  static constexpr Vector3 right() { return {1.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 forward() { return {0.0f, 0.0f, 1.0f}; }

  float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // The unit vector of the same direction; zero for a (nearly) zero vector.
  Vector3 normalized() const {
    // (0, 3, 4) has length 5 and gives (0, 0.6, 0.8); a length of 1e-5 or less gives zero.
    float m = magnitude();
    return m > 1e-5f ? Vector3{x / m, y / m, z / m} : zero();
  }

  static float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Perpendicular to both inputs, and zero when they are parallel. Order matters: right × up is
  // (0, 0, 1), which is forward, and swapping the two flips the sign.
  static Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(const Vector3& a, const Vector3& b) {
    return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}.magnitude();
  }
  static Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
    // With t held to 0..1 the result stays between the two points, up to rounding.
    t = Mathf::Clamp01(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  }
  // Multiplies component by component, as for combining scales: (2, 3, 1) and (4, 1, 5) give (8,
  // 3, 5).
  static Vector3 Scale(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static bool Approximately(const Vector3& a, const Vector3& b) {
    return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}.sqrMagnitude() < Mathf::kEpsilonSquared;
  }

  constexpr Vector3 operator-() const { return {-x, -y, -z}; }
  // `o` may be this same vector, because each component reads only its own counterpart.
  constexpr Vector3& operator+=(const Vector3& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  constexpr Vector3& operator-=(const Vector3& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  constexpr Vector3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  constexpr Vector3& operator/=(float s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
  }
  // The left operand is a copy that serves as the result; the right one is only read, so a
  // reference is enough.
  friend constexpr Vector3 operator+(Vector3 a, const Vector3& b) { return a += b; }
  friend constexpr Vector3 operator-(Vector3 a, const Vector3& b) { return a -= b; }
  friend constexpr Vector3 operator*(Vector3 a, float s) { return a *= s; }
  friend constexpr Vector3 operator*(float s, Vector3 a) { return a *= s; }
  friend constexpr Vector3 operator/(Vector3 a, float s) { return a /= s; }
  // Exact comparison; use Approximately for computed values.
  friend constexpr bool operator==(const Vector3& a, const Vector3& b) = default;
};

}  // namespace engine
