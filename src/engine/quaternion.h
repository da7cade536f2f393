#pragma once
// A rotation as a unit quaternion (x, y, z, w), single precision.
//
// Euler angles are in degrees and apply about z first, then x, then y, the
// order scene tools use, so Euler(0, 0, 90) turns the x axis onto the y axis.

#include "engine/vector3.h"

namespace engine {

struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quaternion identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
  static Quaternion Euler(float x_degrees, float y_degrees, float z_degrees);
  static Quaternion Euler(const Vector3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
  static Quaternion AngleAxis(float degrees, const Vector3& axis);
  static Quaternion Inverse(const Quaternion& q);
  static float Dot(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  // The angle in degrees between two rotations (0 for the same rotation).
  static float Angle(const Quaternion& a, const Quaternion& b);
  static Quaternion Normalize(const Quaternion& q);

  // Euler angles in degrees, each in [0, 360).
  Vector3 eulerAngles() const;
  Quaternion normalized() const { return Normalize(*this); }

  friend Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }
  // Turns a vector by this rotation.
  friend Vector3 operator*(const Quaternion& q, const Vector3& v) {
    // v + 2w(u × v) + 2u × (u × v), with u the vector part.
    Vector3 u{q.x, q.y, q.z};
    Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * q.w + Vector3::Cross(u, t);
  }
  friend constexpr bool operator==(const Quaternion& a, const Quaternion& b) = default;
};

}  // namespace engine
