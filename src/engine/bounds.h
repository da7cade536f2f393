#pragma once
// An axis-aligned box in scene units: a centre and the half sizes along each axis.

#include <algorithm>

#include "engine/vector3.h"

namespace engine {

struct Bounds {
  Vector3 center;
  Vector3 extents;

  constexpr Bounds() = default;
  // `size` is the whole box, as scenes give it.
  constexpr Bounds(const Vector3& center_, const Vector3& size) : center(center_), extents(size * 0.5f) {}

  static Bounds FromMinMax(const Vector3& min, const Vector3& max) {
    Bounds b;
    b.SetMinMax(min, max);
    return b;
  }

  Vector3 size() const { return extents * 2.0f; }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  void SetMinMax(const Vector3& min, const Vector3& max) {
    extents = (max - min) * 0.5f;
    center = min + extents;
  }
  // Grows the box to hold `point`.
  void Encapsulate(const Vector3& point) {
    const Vector3 lo = min(), hi = max();
    SetMinMax({std::min(lo.x, point.x), std::min(lo.y, point.y), std::min(lo.z, point.z)},
              {std::max(hi.x, point.x), std::max(hi.y, point.y), std::max(hi.z, point.z)});
  }
  // Inclusive on every face.
  bool Contains(const Vector3& p) const {
    const Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
  }
  // The same test as seen along z (what the 2D pointer hits).
  bool ContainsXY(float x, float y) const {
    const Vector3 lo = min(), hi = max();
    return x >= lo.x && x <= hi.x && y >= lo.y && y <= hi.y;
  }
  friend constexpr bool operator==(const Bounds& a, const Bounds& b) = default;
};

}  // namespace engine
