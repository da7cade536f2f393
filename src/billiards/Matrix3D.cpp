#include "billiards/Matrix3D.h"

#include <cmath>

#include "billiards/Number3D.h"

namespace Billiards {

void Matrix3D::Reset() { *this = Matrix3D(); }

void Matrix3D::CopyTo(Matrix3D& another) const { another = *this; }

void Matrix3D::CopyFrom(const Matrix3D& another) { *this = another; }

std::shared_ptr<Matrix3D> Matrix3D::Clone() const { return std::make_shared<Matrix3D>(*this); }

void Matrix3D::Multiply(const Matrix3D& b) {
  // Copies first, so b may be this matrix itself.
  const Matrix3D a = *this;
  const Matrix3D m = b;
  n11 = (a.n11 * m.n11 + a.n12 * m.n21) + a.n13 * m.n31;
  n12 = (a.n11 * m.n12 + a.n12 * m.n22) + a.n13 * m.n32;
  n13 = (a.n11 * m.n13 + a.n12 * m.n23) + a.n13 * m.n33;
  n21 = (a.n21 * m.n11 + a.n22 * m.n21) + a.n23 * m.n31;
  n22 = (a.n21 * m.n12 + a.n22 * m.n22) + a.n23 * m.n32;
  n23 = (a.n21 * m.n13 + a.n22 * m.n23) + a.n23 * m.n33;
  n31 = (a.n31 * m.n11 + a.n32 * m.n21) + a.n33 * m.n31;
  n32 = (a.n31 * m.n12 + a.n32 * m.n22) + a.n33 * m.n32;
  n33 = (a.n31 * m.n13 + a.n32 * m.n23) + a.n33 * m.n33;
}

void Matrix3D::Add(Number3D& num) const {
  const double x = num.x;
  const double y = num.y;
  const double z = num.z;
  num.x = (n11 * x + n12 * y) + n13 * z;
  num.y = (n21 * x + n22 * y) + n23 * z;
  num.z = (n31 * x + n32 * y) + n33 * z;
}

void Matrix3D::RotationMatrix(const Number3D& point, double rad) {
  const double x = point.x;
  const double y = point.y;
  const double z = point.z;
  const double c = std::cos(rad);
  const double s = std::sin(rad);
  const double t = 1.0 - c;
  n11 = c + (x * x) * t;
  n12 = (x * y) * t - z * s;
  n13 = (x * z) * t + y * s;
  n21 = (x * y) * t + z * s;
  n22 = c + (y * y) * t;
  n23 = (y * z) * t - x * s;
  n31 = (x * z) * t - y * s;
  n32 = (y * z) * t + x * s;
  n33 = c + (z * z) * t;
}

}  // namespace Billiards
