/*
 * Holds a pair of floats with the arithmetic that positions and directions need. The compound
 * operators do the work on the components, and the free operators apply them to copies of their
 * operands.
 */
#pragma once
// A 2D point or direction in scene units (single precision, as scenes store them).

#include <cmath>

#include "engine/mathf.h"

namespace engine {

struct Vector2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

  static constexpr Vector2 zero() { return {0.0f, 0.0f}; }
  static constexpr Vector2 one() { return {1.0f, 1.0f}; }
  static constexpr Vector2 up() { return {0.0f, 1.0f}; }
  static constexpr Vector2 right() { return {1.0f, 0.0f}; }

  // Enough for comparing lengths, without the square root.
  float sqrMagnitude() const { return x * x + y * y; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // The unit vector of the same direction; zero for a (nearly) zero vector.
  Vector2 normalized() const {
    // (3, 4) has length 5 and gives (0.6, 0.8). The threshold keeps a tiny length from being used
    // as a divisor.
    float m = magnitude();
    return m > 1e-5f ? Vector2{x / m, y / m} : zero();
  }

  // Zero for perpendicular vectors, negative when they point more than 90 degrees apart.
  static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b) { return Vector2{a.x - b.x, a.y - b.y}.magnitude(); }
  static Vector2 Lerp(Vector2 a, Vector2 b, float t) {
    // Holding t to 0..1 prevents overshoot: from (0, 0) to (10, 0), t 1.5 gives (10, 0).
    t = Mathf::Clamp01(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  }
  static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
  static bool Approximately(Vector2 a, Vector2 b) {
    // Compares squared distance with a squared tolerance, which spares the root. A not-a-number
    // component makes the result false.
    return Vector2{a.x - b.x, a.y - b.y}.sqrMagnitude() < Mathf::kEpsilonSquared;
  }

  constexpr Vector2 operator-() const { return {-x, -y}; }
  constexpr Vector2& operator+=(Vector2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  constexpr Vector2& operator-=(Vector2 o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  constexpr Vector2& operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
  }
  constexpr Vector2& operator/=(float s) {
    // The divisor must not be zero if the result is to be finite.
    x /= s;
    y /= s;
    return *this;
  }
  // `a` is taken by value, so += changes a copy and the caller's vector stays as it was.
  friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return a += b; }
  friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return a -= b; }
  friend constexpr Vector2 operator*(Vector2 a, float s) { return a *= s; }
  friend constexpr Vector2 operator*(float s, Vector2 a) { return a *= s; }
  friend constexpr Vector2 operator/(Vector2 a, float s) { return a /= s; }
  // Exact comparison; use Approximately for computed values.
  friend constexpr bool operator==(Vector2 a, Vector2 b) = default;
};

}  // namespace engine
