/*
 * Applies and combines rotations in place, leaving the product and the axis-angle formula to the
 * kernels, so Multiply and LogicalBall::Rotate run the same arithmetic.
 */
#include "billiards/Matrix3D.h"

#include "billiards/Number3D.h"
#include "billiards/VectorKernels.h"

namespace Billiards {

void Matrix3D::Reset() { *this = Matrix3D(); }

void Matrix3D::CopyTo(Matrix3D& another) const { another = *this; }

void Matrix3D::CopyFrom(const Matrix3D& another) { *this = another; }

std::shared_ptr<Matrix3D> Matrix3D::Clone() const { return std::make_shared<Matrix3D>(*this); }

void Matrix3D::Multiply(const Matrix3D& b) { kernels::Multiply(*this, b); }

// Copies num first, since num.x is overwritten before the other rows need it. With n12 = -1, n21 =
// 1, n33 = 1 and the rest 0, (1, 0, 0) becomes (0, 1, 0).
void Matrix3D::Add(Number3D& num) const {
  const double x = num.x;
  const double y = num.y;
  const double z = num.z;
  num.x = (n11 * x + n12 * y) + n13 * z;
  num.y = (n21 * x + n22 * y) + n23 * z;
  num.z = (n31 * x + n32 * y) + n33 * z;
}

void Matrix3D::RotationMatrix(const Number3D& point, double rad) { kernels::RotationMatrix(*this, point, rad); }

}  // namespace Billiards
