// Number2D, Number3D and Matrix3D: the cases scripts rely on, odd ones included.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "billiards/Common.h"
#include "billiards/Matrix3D.h"
#include "billiards/Number2D.h"
#include "billiards/Number3D.h"

namespace {

using namespace Billiards;

// Exact results are pinned for the vector and matrix classes, including conventions that differ
// from textbook ones. Most comparisons are bit-exact, so expected values are computed with the
// same library calls instead of rounded constants. Several tests pass an object as both source and
// target, or change one after copying it, to fix which operations work in place and in what order
// they write. A change to the order of arithmetic can therefore fail here even when it is
// mathematically equivalent.
TEST(Number2DTest, NormaliseOfZeroIsNaN) {
  Number2D v(0.0, 0.0);
  v.Normalise();
  // Dividing zero by a zero length gives NaN; unlike Number3D, this class has no special case for
  // it.
  EXPECT_TRUE(std::isnan(v.x));
  EXPECT_TRUE(std::isnan(v.y));
}

// The products are added: 1 * 4 + 2 * 3 = 10, where the usual cross product would give 4 - 6 = -2.
TEST(Number2DTest, CrossIsASum) { EXPECT_EQ(Number2D::Cross(Number2D(1, 2), Number2D(3, 4)), 10.0); }

TEST(Number2DTest, ReverseOfZeroGivesNegativeZero) {
  Number2D v(0.0, 0.0);
  v.Reverse();
  // Zero and negative zero compare equal, so only the sign bit can tell them apart.
  EXPECT_TRUE(std::signbit(v.x));
  EXPECT_TRUE(std::signbit(v.y));
}

TEST(Number2DTest, RotateUsesTheOldCoordinates) {
  Number2D v(1.0, 0.0);
  v.Rotate(std::numbers::pi / 2);
  // In doubles the cosine of a quarter turn is tiny but not zero, so the expected value comes from
  // the same call.
  EXPECT_EQ(v.x, std::cos(std::numbers::pi / 2));
  EXPECT_EQ(v.y, 1.0);
}

TEST(Number2DTest, InPlaceOperationsAndCopies) {
  Number2D v(3.0, 4.0);
  EXPECT_EQ(v.Modulo(), 5.0);
  EXPECT_EQ(v.Length(), 5.0);
  EXPECT_EQ(v.ModuloSquared(), 25.0);
  EXPECT_TRUE(v.IsModuloEqualTo(5.0));
  EXPECT_TRUE(v.IsModuloGreaterThan(4.9));
  EXPECT_TRUE(v.IsModuloLessThan(5.1));
  auto clone = v.Clone();
  clone->Scale(2.0);
  EXPECT_EQ(v.x, 3.0) << "Clone shares state";
  EXPECT_EQ(clone->x, 6.0);
  v.MultiplyEq(2.0);
  EXPECT_EQ(v.x, clone->x);
  v.DivideEq(2.0);
  v.Add(1.0, -1.0);
  EXPECT_EQ(v.x, 4.0);
  EXPECT_EQ(v.y, 3.0);
  // Here v is (4, 3), so adding it to itself gives (8, 6), which the subtraction below takes back
  // to zero.
  v.PlusEq(v);  // an argument that is the receiver itself
  EXPECT_EQ(v.x, 8.0);
  Number2D other;
  v.CopyTo(other);
  other.minusEq(Number2D(8.0, 6.0));
  EXPECT_EQ(other.x, 0.0);
  EXPECT_EQ(Number2D::Dot(Number2D(1, 2), Number2D(3, 4)), 11.0);
}

TEST(Number3DTest, NormalisingZeroAndUnitVectors) {
  Number3D zero(0.0, 0.0, 0.0);
  zero.Normalise();
  EXPECT_EQ(zero.x, 0.0);
  EXPECT_FALSE(std::isnan(zero.y));
  Number3D negativeZero(-0.0, -0.0, -0.0);
  negativeZero.Normalise();
  // Normalise and Normalize are separate methods: the first overwrites a zero vector with positive
  // zeros, the second returns without touching it.
  EXPECT_FALSE(std::signbit(negativeZero.x)) << "Normalise writes a fresh zero";
  negativeZero.Reset(-0.0, -0.0, -0.0);
  negativeZero.Normalize();
  EXPECT_TRUE(std::signbit(negativeZero.x)) << "Normalize leaves a zero vector alone";
  // Modulo exactly 1 (0.6, 0.8, 0 has modulo 1 in doubles): untouched by Normalize.
  Number3D unit(0.6, 0.8, 0.0);
  // A precondition: with any other modulo, Normalize would divide and the checks below would test
  // another path.
  ASSERT_EQ(unit.Modulo(), 1.0);
  unit.Normalize();
  EXPECT_EQ(unit.x, 0.6);
  EXPECT_EQ(unit.y, 0.8);
}

TEST(Number3DTest, CrossIsTheNegatedUsualProduct) {
  // The usual product of the x and y axes is +z; here it is -z, so swapping the arguments gives
  // the usual one.
  const auto c = Number3D::Cross(Number3D(1, 0, 0), Number3D(0, 1, 0));
  EXPECT_EQ(c->x, 0.0);
  EXPECT_EQ(c->y, 0.0);
  EXPECT_EQ(c->z, -1.0);
}

TEST(Number3DTest, CrossWritesIntoAndReturnsTheTarget) {
  auto target = std::make_shared<Number3D>(9.0, 9.0, 9.0);
  EXPECT_EQ(Number3D::Cross(Number3D(0, 1, 0), Number3D(0, 0, 1), target), target);
  EXPECT_EQ(target->x, -1.0);  // -(y x z)
  // A target that is also v sees its own new fields as they are written.
  auto v = std::make_shared<Number3D>(1.0, 2.0, 3.0);
  const Number3D w(4.0, 5.0, 6.0);
  // Writing through temporaries would give (3, -6, 3). The fields are written in the order x, y,
  // z, and each later one reads those already changed.
  Number3D::Cross(*v, w, v);
  EXPECT_EQ(v->x, 3.0);  // 5*3 - 6*2
  EXPECT_EQ(v->y, 6.0);  // 6*3 - 4*3, with the new x
  EXPECT_EQ(v->z, 9.0);  // 4*6 - 5*3, with the new x and y
}

TEST(Number3DTest, ZeroIsANewObjectOnEveryRead) {
  auto first = Number3D::ZERO();
  // Changing the first object would show in the second if both reads returned a shared one.
  first->x = 5.0;
  auto second = Number3D::ZERO();
  EXPECT_NE(first, second);
  EXPECT_EQ(second->x, 0.0);
}

TEST(Number3DTest, ClassOperationsLeaveTheirArgumentsAlone) {
  const Number3D v(1.0, 2.0, 2.0);
  const Number3D w(1.0, 1.0, 1.0);
  EXPECT_EQ(Number3D::Sub(v, w)->y, 1.0);
  EXPECT_EQ(Number3D::AddEp(v, w)->z, 3.0);
  EXPECT_EQ(Number3D::Scale(v, 2.0)->y, 4.0);
  // (1, 2, 2) has length 3, so the unit vector's x is exactly the double 1.0 / 3.0.
  EXPECT_EQ(Number3D::Unit(v)->x, 1.0 / 3.0);
  EXPECT_EQ(Number3D::Dot(v, w), 5.0);
  EXPECT_EQ(v.x, 1.0);
  EXPECT_EQ(v.y, 2.0);
}

TEST(Number3DTest, AxisRotationsReadTheOldCoordinates) {
  struct Case {
    void (Number3D::*rotate)(double);
    Number3D start;
    Number3D expected;
  };
  const double h = std::numbers::pi / 2;
  const double c = std::cos(h);
  // A quarter turn carries y to z, z to x and x to y, leaving c in the starting component. Had
  // RotateX used its new y for z, z would be c instead of 1.
  for (const auto& k : {Case{&Number3D::RotateX, Number3D(0, 1, 0), Number3D(0, c, 1)},
                        Case{&Number3D::RotateY, Number3D(0, 0, 1), Number3D(1, 0, c)},
                        Case{&Number3D::RotateZ, Number3D(1, 0, 0), Number3D(c, 1, 0)}}) {
    Number3D v = k.start;
    (v.*k.rotate)(h);
    EXPECT_EQ(v.x, k.expected.x);
    EXPECT_EQ(v.y, k.expected.y);
    EXPECT_EQ(v.z, k.expected.z);
  }
}

TEST(Matrix3DTest, NewMatrixIsTheIdentity) {
  const Matrix3D m;
  EXPECT_EQ(m.n11, 1.0);
  EXPECT_EQ(m.n22, 1.0);
  EXPECT_EQ(m.n33, 1.0);
  EXPECT_EQ(m.n12 + m.n13 + m.n21 + m.n23 + m.n31 + m.n32, 0.0);
}

TEST(Matrix3DTest, AddTransformsTheVectorNotTheMatrix) {
  Matrix3D m;
  m.n12 = 2.0;
  Number3D v(1.0, 1.0, 1.0);
  // Multiplies v by the matrix in place: x becomes 1 * 1 + 2 * 1 + 0 * 1 = 3.
  m.Add(v);
  EXPECT_EQ(v.x, 3.0);
  EXPECT_EQ(m.n12, 2.0);
  EXPECT_EQ(m.n11, 1.0);
}

TEST(Matrix3DTest, RotationAboutTheVerticalByAQuarterTurn) {
  Matrix3D m;
  m.RotationMatrix(Number3D(0, 0, 1), std::numbers::pi / 2);
  Number3D v(1, 0, 0);
  m.Add(v);
  EXPECT_EQ(v.x, std::cos(std::numbers::pi / 2));
  EXPECT_EQ(v.y, 1.0);
  EXPECT_EQ(v.z, 0.0);
}

TEST(Matrix3DTest, MultiplyByItselfUsesTheOldElements) {
  Matrix3D m;
  m.RotationMatrix(Number3D(0, 0, 1), 0.3);
  Matrix3D expected;
  expected.RotationMatrix(Number3D(0, 0, 1), 0.3);
  // The clone is a separate operand, so this product is free of aliasing and serves as the
  // reference for multiplying m by itself below.
  expected.Multiply(*m.Clone());
  m.Multiply(m);
  EXPECT_EQ(m.n11, expected.n11);
  EXPECT_EQ(m.n12, expected.n12);
  EXPECT_EQ(m.n21, expected.n21);
}

TEST(CommonTest, Constants) {
  EXPECT_FALSE(Common::useDEGREES);
  EXPECT_EQ(Common::toRADIANS, 0.0174532925199433);
  EXPECT_EQ(Common::toDEGREES, 57.2957795130823);
  // The vector classes repeat these factors under their own names, and the copies must stay equal.
  EXPECT_EQ(Number3D::toDEGREES, Common::toDEGREES);
  EXPECT_EQ(Number2D::DEGTORAD, Common::toRADIANS);
}

}  // namespace
