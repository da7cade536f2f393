#pragma once
// A ball's orientation: a 3x3 matrix acting on column vectors. A reference
// object with nine public fields; nij is row i, column j. A new matrix is the
// identity.

#include <memory>

namespace Billiards {

class Number3D;

class Matrix3D {
 public:
  // Declared in this order on purpose: it is the order scripts and tools list them.
  double n31 = 0.0;
  double n21 = 0.0;
  double n11 = 1.0;
  double n23 = 0.0;
  double n13 = 0.0;
  double n32 = 0.0;
  double n22 = 1.0;
  double n12 = 0.0;
  double n33 = 1.0;

  constexpr Matrix3D() = default;

  void Reset();
  void CopyTo(Matrix3D& another) const;
  void CopyFrom(const Matrix3D& another);
  std::shared_ptr<Matrix3D> Clone() const;

  // this <- this * b, every element from the values before the call.
  void Multiply(const Matrix3D& b);
  // Changes num, not the matrix: num <- this * num.
  void Add(Number3D& num) const;
  // Overwrites this with the rotation by rad about the unit axis point (right-hand rule).
  void RotationMatrix(const Number3D& point, double rad);
};

}  // namespace Billiards
