#pragma once
// The vector and matrix arithmetic the engine runs every step, inline so a
// ball's turn is one function; Number3D's and Matrix3D's public operations are
// these same functions. Only files of this library include it, so it is always
// compiled with the simulation's floating-point flags.

#include <cmath>

#include "billiards/Matrix3D.h"
#include "billiards/Number3D.h"

namespace Billiards::kernels {

inline double Modulo(const Number3D& v) { return std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z); }

// Normalise with the vector's own modulo m already at hand.
inline void NormaliseBy(Number3D& v, double m) {
  if (m != 0.0) {
    v.x = v.x / m;
    v.y = v.y / m;
    v.z = v.z / m;
  } else {
    v.x = 0.0;
    v.y = 0.0;
    v.z = 0.0;
  }
}

inline void Normalise(Number3D& v) { NormaliseBy(v, Modulo(v)); }

// Overwrites m with the rotation by rad about the unit axis point.
inline void RotationMatrix(Matrix3D& m, const Number3D& point, double rad) {
  const double x = point.x;
  const double y = point.y;
  const double z = point.z;
  const double c = std::cos(rad);
  const double s = std::sin(rad);
  const double t = 1.0 - c;
  m.n11 = c + (x * x) * t;
  m.n12 = (x * y) * t - z * s;
  m.n13 = (x * z) * t + y * s;
  m.n21 = (x * y) * t + z * s;
  m.n22 = c + (y * y) * t;
  m.n23 = (y * z) * t - x * s;
  m.n31 = (x * z) * t - y * s;
  m.n32 = (y * z) * t + x * s;
  m.n33 = c + (z * z) * t;
}

// m <- m * b, from the elements before the call (b may be m).
inline void Multiply(Matrix3D& m, const Matrix3D& b) {
  const Matrix3D a = m;
  const Matrix3D o = b;
  m.n11 = (a.n11 * o.n11 + a.n12 * o.n21) + a.n13 * o.n31;
  m.n12 = (a.n11 * o.n12 + a.n12 * o.n22) + a.n13 * o.n32;
  m.n13 = (a.n11 * o.n13 + a.n12 * o.n23) + a.n13 * o.n33;
  m.n21 = (a.n21 * o.n11 + a.n22 * o.n21) + a.n23 * o.n31;
  m.n22 = (a.n21 * o.n12 + a.n22 * o.n22) + a.n23 * o.n32;
  m.n23 = (a.n21 * o.n13 + a.n22 * o.n23) + a.n23 * o.n33;
  m.n31 = (a.n31 * o.n11 + a.n32 * o.n21) + a.n33 * o.n31;
  m.n32 = (a.n31 * o.n12 + a.n32 * o.n22) + a.n33 * o.n32;
  m.n33 = (a.n31 * o.n13 + a.n32 * o.n23) + a.n33 * o.n33;
}

}  // namespace Billiards::kernels
