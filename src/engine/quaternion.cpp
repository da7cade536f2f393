/*
 * Builds rotations from angles, inverts and compares them, and recovers Euler angles through
 * rotation matrix elements. Degenerate input, such as a zero axis or a zero quaternion, gives the
 * identity instead of a division by zero.
 */
#include "engine/quaternion.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Brings an angle into [0, 360): -90 gives 270 and 450 gives 90.
float WrapDegrees(float degrees) {
  float d = std::fmod(degrees, 360.0f);
  if (d < 0.0f) d += 360.0f;
  // fmod of a value just below 0 can round the sum up to exactly 360.
  return d >= 360.0f ? 0.0f : d;
}

}  // namespace

Quaternion Quaternion::Euler(float x_degrees, float y_degrees, float z_degrees) {
  float hx = x_degrees * Mathf::Deg2Rad * 0.5f;
  float hy = y_degrees * Mathf::Deg2Rad * 0.5f;
  float hz = z_degrees * Mathf::Deg2Rad * 0.5f;
  Quaternion qx{std::sin(hx), 0.0f, 0.0f, std::cos(hx)};
  Quaternion qy{0.0f, std::sin(hy), 0.0f, std::cos(hy)};
  Quaternion qz{0.0f, 0.0f, std::sin(hz), std::cos(hz)};
  // The rightmost factor acts first, so this order means z, then x, then y; eulerAngles relies on
  // it.
  return qy * qx * qz;
}

Quaternion Quaternion::AngleAxis(float degrees, const Vector3& axis) {
  Vector3 n = axis.normalized();
  if (n == Vector3::zero()) return identity();
  float half = degrees * Mathf::Deg2Rad * 0.5f;
  float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::Inverse(const Quaternion& q) {
  float n = Dot(q, q);
  if (n <= 0.0f) return identity();
  // Dividing by the squared length makes this the true inverse for quaternions that are not unit
  // length too.
  return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

float Quaternion::Angle(const Quaternion& a, const Quaternion& b) {
  // q and -q are the same rotation, hence the absolute value; the cap keeps rounding from pushing
  // acos out of its domain. Angles below about 0.16 degrees come out as 0.
  float d = std::min(std::fabs(Dot(a, b)), 1.0f);
  return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * Mathf::Rad2Deg;
}

Quaternion Quaternion::Normalize(const Quaternion& q) {
  float n = std::sqrt(Dot(q, q));
  if (n < 1e-6f) return identity();
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

Vector3 Quaternion::eulerAngles() const {
  Quaternion q = Normalize(*this);
  // Rotation matrix elements needed to undo R = Ry * Rx * Rz.
  float m00 = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
  float m02 = 2.0f * (q.x * q.z + q.w * q.y);
  float m10 = 2.0f * (q.x * q.y + q.w * q.z);
  float m11 = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
  float m12 = 2.0f * (q.y * q.z - q.w * q.x);
  float m20 = 2.0f * (q.x * q.z - q.w * q.y);
  float m22 = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);

  // m12 is minus the sine of x, and rounding may carry it just past 1, where asin gives NaN.
  float sx = std::clamp(-m12, -1.0f, 1.0f);
  float ex = std::asin(sx);
  float ey, ez;
  // Within about 0.8 degrees of straight up or down the elements used here shrink towards zero and
  // their ratios lose meaning. In the other branch, Euler(90, 30, 10) comes back as about (90, 20,
  // 0), the same rotation.
  if (std::fabs(sx) < 0.9999f) {
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {
    // Looking straight up or down: y and z turn about the same axis; put it all in y.
    ey = std::atan2(-m20, m00);
    ez = 0.0f;
  }
  return {WrapDegrees(ex * Mathf::Rad2Deg), WrapDegrees(ey * Mathf::Rad2Deg), WrapDegrees(ez * Mathf::Rad2Deg)};
}

}  // namespace engine
