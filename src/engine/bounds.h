#pragma once
// An axis-aligned box given by its centre and half its size (scene units).

#include <algorithm>
#include <cmath>

#include "engine/vector3.h"

namespace engine {

struct Bounds {
  Vector3 center;
  Vector3 extents;  // half the size; never negative

  constexpr Bounds() = default;
  Bounds(const Vector3& center_, const Vector3& size)
      : center(center_), extents(std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f, std::fabs(size.z) * 0.5f) {}

  Vector3 size() const { return extents * 2.0f; }
  void SetSize(const Vector3& size) { *this = Bounds(center, size); }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  void SetMinMax(const Vector3& lo, const Vector3& hi) {
    center = (lo + hi) * 0.5f;
    extents = Vector3(std::fabs(hi.x - lo.x), std::fabs(hi.y - lo.y), std::fabs(hi.z - lo.z)) * 0.5f;
  }

  // Edges count as inside.
  bool Contains(const Vector3& p) const {
    const Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
  }
  bool Intersects(const Bounds& other) const {
    const Vector3 lo = min(), hi = max(), olo = other.min(), ohi = other.max();
    return lo.x <= ohi.x && hi.x >= olo.x && lo.y <= ohi.y && hi.y >= olo.y && lo.z <= ohi.z && hi.z >= olo.z;
  }
  // Grows the box to hold the point.
  void Encapsulate(const Vector3& p) {
    const Vector3 lo = min(), hi = max();
    SetMinMax({std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)},
              {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)});
  }
  void Encapsulate(const Bounds& other) {
    Encapsulate(other.min());
    Encapsulate(other.max());
  }
  // Grows the size by `amount` on every axis (shrinks for a negative one, down to nothing).
  void Expand(float amount) {
    const float half = amount * 0.5f;
    extents = {std::max(0.0f, extents.x + half), std::max(0.0f, extents.y + half), std::max(0.0f, extents.z + half)};
  }
  Vector3 ClosestPoint(const Vector3& p) const {
    const Vector3 lo = min(), hi = max();
    return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y), std::clamp(p.z, lo.z, hi.z)};
  }
  // The same test as seen along z (what the 2D pointer hits).
  bool ContainsXY(float x, float y) const {
    const Vector3 lo = min(), hi = max();
    return x >= lo.x && x <= hi.x && y >= lo.y && y <= hi.y;
  }

  friend constexpr bool operator==(const Bounds& a, const Bounds& b) = default;
};

}  // namespace engine
