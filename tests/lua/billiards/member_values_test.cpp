// Each member reached from a script gives the very value of the C++ call.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "billiards/BallEngineConfig.h"
#include "billiards/BilliardsTool.h"
#include "billiards/Collision.h"
#include "billiards/CollisionEngine.h"
#include "billiards/Common.h"
#include "billiards/LogicalBall.h"
#include "billiards/Matrix3D.h"
#include "billiards/Number2D.h"
#include "billiards/Number3D.h"
#include "billiards/Rectangle.h"
#include "billiards/TableData.h"
#include "billiards_lua_test.h"

namespace billiards_lua_test {
namespace {

using namespace Billiards;

// A chunk returning numbers (booleans as 1 or 0) and the same values from C++.
struct Case {
  // Both sides must give the same number of values in the same order, as Check pairs them by
  // position. The name becomes the trace shown with a failure.
  const char* name;
  const char* lua;
  std::function<std::vector<double>()> cpp;
};

// The constructor defines short names and helper functions as Lua globals, which the chunks of all
// tests here rely on. Check then runs a chunk, calls its C++ counterpart and compares the two
// lists.
class MemberValuesTest : public BilliardsLuaTest {
 protected:
  MemberValuesTest() {
    // Lua passes on all results of a call only when it stands last in a list; elsewhere it is cut
    // to one value. That is why chunks call v2, v3 or state at the end, or first store the results
    // in locals.
    Run(R"(
      B = Billiards
      N2, N3, M3, Ball, C = B.Number2D, B.Number3D, B.Matrix3D, B.LogicalBall, B.Collision
      function bit(b) return b and 1 or 0 end
      function ball(px, py, vx, vy, wx, wy, wz)
        local b = Ball(11)
        b.position:Reset(px, py)
        b.velocity:Reset(vx, vy)
        b.w:Reset(wx or 0, wy or 0, wz or 0)
        return b
      end
      function v2(v) return v.x, v.y end
      function v3(v) return v.x, v.y, v.z end
      function m3(m) return m.n11, m.n12, m.n13, m.n21, m.n22, m.n23, m.n31, m.n32, m.n33 end
      function state(b)
        local p, v, w = b.position, b.velocity, b.w
        return p.x, p.y, v.x, v.y, w.x, w.y, w.z, b.state, b.pocketNum
      end
    )");
  }

  // Takes a range of cases by pointers, the end not included. The script runs before the C++
  // function, which matters where a case changes objects that outlive it.
  void Check(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
      SCOPED_TRACE(c->name);
      binding::LuaResults got = Run(c->lua);
      const std::vector<double> expected = c->cpp();
      // Leaves Check on a different count, so the loop cannot read past the shorter list; the
      // cases after it are then not run.
      ASSERT_EQ(got.size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("value " + std::to_string(i + 1));
        // Comparing bits instead of using == lets a case expect NaN, and tells -0 from 0.
        EXPECT_TRUE(SameBits(got[i].As<double>(), expected[i]));
      }
    }
  }
};

// The counterpart of the script's ball(), except that it fills a ball the caller made. It sets
// position, velocity and spin and leaves state and pocketNum alone. Returning the ball lets a call
// be used directly as an argument.
LogicalBall& Place(LogicalBall& b, double px, double py, double vx, double vy, double wx = 0, double wy = 0,
                   double wz = 0) {
  b.position->Reset(px, py);
  b.velocity->Reset(vx, vy);
  b.w->Reset(wx, wy, wz);
  return b;
}

// These overloads list the components in the same order as v2, v3 and m3 in the script.
std::vector<double> Of(const Number2D& v) { return {v.x, v.y}; }
std::vector<double> Of(const Number3D& v) { return {v.x, v.y, v.z}; }
std::vector<double> Of(const Matrix3D& m) { return {m.n11, m.n12, m.n13, m.n21, m.n22, m.n23, m.n31, m.n32, m.n33}; }
// Must list the same nine values in the same order as the script's state(); a value added to one
// has to be added to the other.
std::vector<double> StateOf(const LogicalBall& b) {
  return {b.position->x,
          b.position->y,
          b.velocity->x,
          b.velocity->y,
          b.w->x,
          b.w->y,
          b.w->z,
          static_cast<double>(b.state),
          static_cast<double>(b.pocketNum)};
}
double Bit(bool b) { return b ? 1.0 : 0.0; }

// Expected values come from two sources. Where rounding matters the same C++ calls are made; where
// the result is simple it is written out, which also pins the behaviour of the C++ class.
TEST_F(MemberValuesTest, VectorArithmetic) {
  const Case cases[] = {
      {"Number2D.Cross is a sum", "return N2.Cross(N2(1, 2), N2(3, 4))",
       [] { return std::vector<double>{Number2D::Cross(Number2D(1, 2), Number2D(3, 4))}; }},
      {"Number2D.Dot", "return N2.Dot(N2(1.5, -2), N2(3, 0.25))",
       [] { return std::vector<double>{Number2D::Dot(Number2D(1.5, -2), Number2D(3, 0.25))}; }},
      {"Number2D properties and Angle", "local v = N2(3.1, -4.7) return v.Modulo, v.Length, v.ModuloSquared, v:Angle()",
       [] {
         const Number2D v(3.1, -4.7);
         return std::vector<double>{v.Modulo(), v.Length(), v.ModuloSquared(), v.Angle()};
       }},
      {"Number2D.Rotate", "local v = N2(1.25, 2.5) v:Rotate(0.7) return v2(v)",
       [] {
         Number2D v(1.25, 2.5);
         v.Rotate(0.7);
         return Of(v);
       }},
      {"Number2D in-place chain",
       "local v = N2(1, 2) v:Add(0.1, 0.2) v:PlusEq(N2(3, 4)) v:minusEq(N2(0.5, 0.25)) v:MultiplyEq(1.1) "
       "v:Scale(0.3) v:DivideEq(7) local c = v:Clone() local d = N2(0, 0) c:CopyTo(d) local e = N2(0, 0) "
       "e:CopyFrom(d) return v2(e)",
       [] {
         // Each step rounds, so the calls must follow the order of the script; folding 1.1, 0.3
         // and 7 into one factor could change the last bits. The script also passes its result
         // through Clone, CopyTo and CopyFrom, which must not alter it.
         Number2D v(1, 2);
         v.Add(0.1, 0.2);
         v.PlusEq(Number2D(3, 4));
         v.minusEq(Number2D(0.5, 0.25));
         v.MultiplyEq(1.1);
         v.Scale(0.3);
         v.DivideEq(7);
         return Of(v);
       }},
      {"Number2D.Normalise of zero is NaN", "local v = N2(0, 0) v:Normalise() return v2(v)",
       [] {
         Number2D v(0, 0);
         // The NaN is taken from the C++ call because SameBits wants the same bit pattern, and NaN
         // has many.
         v.Normalise();
         return Of(v);
       }},
      {"Number2D.Reverse of zero is -0", "local v = N2(0, 0) v:Reverse() return v2(v)",
       [] {
         // Written as -0.0, since a plain 0 has other bits and would fail.
         return std::vector<double>{-0.0, -0.0};
       }},
      {"Number2D modulo comparisons",
       "local v = N2(3, 4) return bit(v:IsModuloGreaterThan(5)), bit(v:IsModuloEqualTo(5)), "
       "bit(v:IsModuloLessThan(5.000001))",
       [] {
         // The modulo of (3, 4) is exactly 5: not greater than 5, equal to 5, and less than
         // 5.000001.
         return std::vector<double>{0, 1, 1};
       }},
      {"Number3D.Normalize of zero, of modulo 1, and of (3, 4, 12)",
       "local a, b, c = N3(0, 0, 0), N3(0, 1, 0), N3(3, 4, 12) a:Normalize() b:Normalize() c:Normalize() "
       "return a.x, a.y, a.z, b.x, b.y, b.z, v3(c)",
       [] {
         Number3D c(3, 4, 12);
         c.Normalize();
         // The first six values are written out: the zero vector stays zero and the vector of
         // modulo 1 stays as it is. Only (3, 4, 12), of modulo 13, needs the computed result.
         return std::vector<double>{0, 0, 0, 0, 1, 0, c.x, c.y, c.z};
       }},
      {"Number3D.Normalize of a small vector", "local v = N3(1e-3, 2e-3, 3e-3) v:Normalize() return v3(v)",
       [] {
         Number3D v(1e-3, 2e-3, 3e-3);
         // The modulo is about 0.0037. The expected vector is whatever the C++ call makes of it,
         // so the case claims no unit length.
         v.Normalize();
         return Of(v);
       }},
      {"Number3D.Normalise",
       "local a, b = N3(0, 0, 0), N3(3, 4, 12) a:Normalise() b:Normalise() "
       "local x, y, z = v3(a) return x, y, z, v3(b)",
       [] {
         Number3D b(3, 4, 12);
         b.Normalise();
         // Here a zero vector stays zero, whereas Normalise of a zero Number2D above gives NaN.
         return std::vector<double>{0, 0, 0, b.x, b.y, b.z};
       }},
      {"Number3D.Cross is w x v", "return v3(N3.Cross(N3(1, 0, 0), N3(0, 1, 0)))",
       [] {
         // The usual x cross y would give +1 in z. The second argument is crossed with the first,
         // so the sign is turned.
         return std::vector<double>{0, 0, -1};
       }},
      {"Number3D.Cross into a target returns the target",
       "local t = N3(9, 9, 9) local r = N3.Cross(N3(1, 2, 3), N3(-4, 5, 0.5), t) "
       "local x, y, z = v3(t) return x, y, z, bit(rawequal(r, t))",
       [] {
         // The target is held by a shared pointer, as this form of Cross takes one. With the
         // second argument crossed with the first, the vector is (14, 12.5, -13); the closing 1
         // expects the script to get back the very object it passed.
         auto t = std::make_shared<Number3D>(9, 9, 9);
         Number3D::Cross(Number3D(1, 2, 3), Number3D(-4, 5, 0.5), t);
         return std::vector<double>{t->x, t->y, t->z, 1};
       }},
      {"Number3D rotations", "local v = N3(1, 2, 3) v:RotateX(0.3) v:RotateY(-1.1) v:RotateZ(2.5) return v3(v)",
       [] {
         // Turns about different axes do not commute, so the order x, y, z must be the script's.
         Number3D v(1, 2, 3);
         v.RotateX(0.3);
         v.RotateY(-1.1);
         v.RotateZ(2.5);
         return Of(v);
       }},
      {"Number3D class operations",
       "local v, w = N3(1, -2, 3.5), N3(0.25, 4, -1) local s = N3.Sub(v, w) local a = N3.AddEp(v, w) "
       "local k = N3.Scale(v, 0.7) local u = N3.Unit(w) local r = {} "
       "for _, x in ipairs({s, a, k, u}) do r[#r + 1] = x.x r[#r + 1] = x.y r[#r + 1] = x.z end "
       "r[#r + 1] = N3.Dot(v, w) r[#r + 1] = v.x return table.unpack(r)",
       [] {
         const Number3D v(1, -2, 3.5), w(0.25, 4, -1);
         std::vector<double> r;
         // The results are pointers, listed in the order in which the script fills its table:
         // difference, sum, scaled vector, unit vector.
         for (const auto& x : {Number3D::Sub(v, w), Number3D::AddEp(v, w), Number3D::Scale(v, 0.7), Number3D::Unit(w)})
           r.insert(r.end(), {x->x, x->y, x->z});
         r.push_back(Number3D::Dot(v, w));
         r.push_back(1);  // Scale leaves its argument alone
         return r;
       }},
      {"Number3D in-place operations and modulo",
       "local v = N3(1, 2, 3) v:Add(0.5, 0.25, 0.125) v:PlusEq(N3(1, 1, 1)) v:MinusEq(N3(0.1, 0.2, 0.3)) "
       "v:MultiplyEq(1.7) v:Reverse() local c = v:Clone() local d = N3(0, 0, 0) c:CopyTo(d) "
       "local e = N3(0, 0, 0) e:CopyFrom(d) local x, y, z = v3(e) "
       "return x, y, z, e.Modulo, e.ModuloSquared, bit(N3(0, 3, 4):IsModuloEqualTo(5)), "
       "bit(N3(0, 3, 4):IsModuloGreaterThan(4.9)), bit(N3(0, 3, 4):IsModuloLessThan(5))",
       [] {
         Number3D v(1, 2, 3);
         v.Add(0.5, 0.25, 0.125);
         v.PlusEq(Number3D(1, 1, 1));
         v.MinusEq(Number3D(0.1, 0.2, 0.3));
         v.MultiplyEq(1.7);
         v.Reverse();
         // The last three values belong to (0, 3, 4), of modulo 5: equal to 5, greater than 4.9,
         // and not less than 5.
         return std::vector<double>{v.x, v.y, v.z, v.Modulo(), v.ModuloSquared(), 1, 1, 0};
       }},
      {"Number3D.ZERO is a new vector on every read",
       "local a = N3.ZERO a.x = 5 local b = N3.ZERO return b.x, b.y, b.z, bit(rawequal(a, b))",
       [] {
         // Writing 5 into the vector of one read must not show in the next, and the two reads must
         // not be the same object.
         return std::vector<double>{0, 0, 0, 0};
       }},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST_F(MemberValuesTest, MatrixOperations) {
  const Case cases[] = {
      {"a new matrix is the identity", "return m3(M3())", [] { return Of(Matrix3D()); }},
      {"RotationMatrix about z by pi/2", "local m = M3() m:RotationMatrix(N3(0, 0, 1), math.pi / 2) return m3(m)",
       [] {
         Matrix3D m;
         // The angle is the double nearest to pi / 2, so the cosine is not quite zero; the matrix
         // is therefore taken from the C++ call instead of being written with zeros.
         m.RotationMatrix(Number3D(0, 0, 1), std::numbers::pi / 2);
         return Of(m);
       }},
      {"Add turns its argument, not the matrix",
       "local m = M3() m:RotationMatrix(N3(0, 0, 1), math.pi / 2) local v = N3(1, 0, 0) m:Add(v) "
       "local x, y, z = v3(v) return x, y, z, m.n11",
       [] {
         // The cosine of the double nearest to pi / 2 is about 6e-17, and that is what the turned
         // vector has in x. The fourth value, n11 of the matrix, is the same cosine and shows that
         // Add left the matrix as it was.
         return std::vector<double>{std::cos(std::numbers::pi / 2), 1, 0, std::cos(std::numbers::pi / 2)};
       }},
      {"Multiply, Clone, CopyTo, CopyFrom and Reset",
       "local a, b = M3(), M3() a:RotationMatrix(N3(0.6, 0, 0.8), 0.9) b:RotationMatrix(N3(0, 1, 0), -0.4) "
       "a:Multiply(b) local c = a:Clone() local d = M3() c:CopyTo(d) local e = M3() e:CopyFrom(d) "
       "local r = {m3(e)} c:Reset() r[#r + 1] = c.n12 r[#r + 1] = c.n33 return table.unpack(r)",
       [] {
         Matrix3D a, b;
         a.RotationMatrix(Number3D(0.6, 0, 0.8), 0.9);
         b.RotationMatrix(Number3D(0, 1, 0), -0.4);
         a.Multiply(b);
         std::vector<double> r = Of(a);
         // The script resets c only after its copy has reached e: e must still hold the product,
         // while c reads 0 in n12 and 1 in n33 as the identity does.
         r.insert(r.end(), {0, 1});
         return r;
       }},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST_F(MemberValuesTest, RandomStreamAfterSrand) {
  // The smallest 32-bit int is written as a difference because 2147483648 does not fit an int;
  // negating it would give a wider type, and the list needs one type throughout.
  for (const int seed : {0, 1, -1, 12345, 2147483647, -2147483647 - 1}) {
    SCOPED_TRACE(seed);
    binding::LuaResults got = Run("local T = Billiards.BilliardsTool T.Srand(" + std::to_string(seed) +
                                  ") return T.Random(), T.Random(), T.Random()");
    // Seeding again starts the stream afresh, so the three numbers the script has drawn do not
    // shift the ones drawn here.
    BilliardsTool::Srand(seed);
    ASSERT_EQ(got.size(), 3u);
    for (const auto& value : got) EXPECT_EQ(value.As<std::int64_t>(), BilliardsTool::Random());
  }
}

TEST_F(MemberValuesTest, CollisionPrimitives) {
  const Case cases[] = {
      {"touching balls meet after MIN, then exchange velocities",
       "local a, b = ball(0, 0, 10, 0), ball(22, 0, 0, 0) local t = C.BallBallCollisionTime(a, b, 0.015) "
       "C.BallBallCollision(a, b) local ax, ay = v2(a.velocity) return t, ax, ay, v2(b.velocity)",
       [] {
         LogicalBall a(11), b(11);
         // Both balls have radius 11, so centres 22 apart just touch. The time must be taken
         // before the collision below, which changes the velocities it depends on.
         const double t = Collision::BallBallCollisionTime(Place(a, 0, 0, 10, 0), Place(b, 22, 0, 0, 0), 0.015);
         Collision::BallBallCollision(a, b);
         return std::vector<double>{t, a.velocity->x, a.velocity->y, b.velocity->x, b.velocity->y};
       }},
      {"overlapping balls give a negative time",
       "return C.BallBallCollisionTime(ball(0, 0, 100, 0), ball(20, 0, 0, 0), 0.015)",
       [] {
         LogicalBall a(11), b(11);
         // Centres 20 apart with radii of 11 overlap by 2, so the moment of contact lies in the
         // past.
         return std::vector<double>{
             Collision::BallBallCollisionTime(Place(a, 0, 0, 100, 0), Place(b, 20, 0, 0, 0), 0.015)};
       }},
      {"a sliding ball over one step", "local b = ball(0, 0, 100, 0) C.UpdateVelocity(b, 0.015) return state(b)",
       [] {
         LogicalBall b(11);
         // The ball moves without spin, so it slides on the cloth; the next case has the spin that
         // goes with rolling.
         Collision::UpdateVelocity(Place(b, 0, 0, 100, 0), 0.015);
         return StateOf(b);
       }},
      {"a rolling ball over one step",
       "local b = ball(0, 0, 50, 0, 0, -50 / 11, 0) C.UpdateVelocity(b, 0.015) return state(b)",
       [] {
         LogicalBall b(11);
         // Rolling at 50 with radius 11 means a spin of 50 / 11 about y, here negative. The
         // literals need their decimal point: in C++ -50 / 11 would be -4, while the script's /
         // always divides as floating point.
         Collision::UpdateVelocity(Place(b, 0, 0, 50, 0, 0, -50.0 / 11.0, 0), 0.015);
         return StateOf(b);
       }},
      {"GetAngle", "return C.GetAngle(0, 0), C.GetAngle(-1, 0), C.GetAngle(1, -1), C.GetAngle(0, -2)",
       [] {
         // The pair (0, 0) has no direction; the other three point along the negative x axis, into
         // a quadrant with mixed signs, and along the negative y axis.
         return std::vector<double>{Collision::GetAngle(0, 0), Collision::GetAngle(-1, 0), Collision::GetAngle(1, -1),
                                    Collision::GetAngle(0, -2)};
       }},
      {"BallLineCollisionTime: towards the left cushion, and parallel to it",
       "local pS, pE = N2(-397, -172), N2(-397, 172) return C.BallLineCollisionTime(ball(-380, 5, -300, 20), pS, pE, "
       "0.1), C.BallLineCollisionTime(ball(-380, 5, 0, 20), pS, pE, 0.1)",
       [] {
         LogicalBall a(11), b(11);
         const Number2D pS(-397, -172), pE(-397, 172);
         // The first centre is 17 from the line x = -397, so with radius 11 a gap of 6 remains,
         // which speed 300 closes in 0.02, well inside the 0.1 asked for. The second ball moves
         // only in y and never comes nearer.
         return std::vector<double>{Collision::BallLineCollisionTime(Place(a, -380, 5, -300, 20), pS, pE, 0.1),
                                    Collision::BallLineCollisionTime(Place(b, -380, 5, 0, 20), pS, pE, 0.1)};
       }},
      {"BallPointCollisionTime: a jaw ahead, and a ball at rest (NaN)",
       "return C.BallPointCollisionTime(ball(-380, -160, -200, -100), N2(-397, -172), 0.2), "
       "C.BallPointCollisionTime(ball(0, 0, 0, 0), N2(5, 5), 0.2)",
       [] {
         LogicalBall a(11), b(11);
         // The ball at rest gives NaN, which only a comparison of bits can accept as equal.
         return std::vector<double>{
             Collision::BallPointCollisionTime(Place(a, -380, -160, -200, -100), Number2D(-397, -172), 0.2),
             Collision::BallPointCollisionTime(Place(b, 0, 0, 0, 0), Number2D(5, 5), 0.2)};
       }},
      {"BallLineCollision along angle 0", "local b = ball(0, 0, 0, 10) C.BallLineCollision(b, 0) return state(b)",
       [] {
         LogicalBall b(11);
         Collision::BallLineCollision(Place(b, 0, 0, 0, 10), 0);
         return StateOf(b);
       }},
      {"BallLineCollision with spin on a slanted cushion",
       "local b = ball(3, 4, 120, -75, 2, -3, 7) C.BallLineCollision(b, C.GetAngle(-41, -28)) return state(b)",
       [] {
         LogicalBall b(11);
         // The angle comes from GetAngle on both sides, so both start from the same rounded value.
         Collision::BallLineCollision(Place(b, 3, 4, 120, -75, 2, -3, 7), Collision::GetAngle(-41, -28));
         return StateOf(b);
       }},
      {"a Collision object can be made", "return bit(C() ~= nil)", [] { return std::vector<double>{1}; }},
  };
  Check(std::begin(cases), std::end(cases));
  // The worked figures themselves, as the scripts read them.
  EXPECT_EQ(Result<double>("local b = ball(0, 0, 0, 10) C.BallLineCollision(b, 0) return b.velocity.y"),
            -8.040000000000001);
  // Check compares a script with the C++ call, so a change in the C++ formula would move both
  // sides together. Fixed figures like this one and the one above catch that: a ball arriving at
  // 10 leaves at about -8.04 and has picked up spin about x.
  EXPECT_EQ(Result<double>("local b = ball(0, 0, 0, 10) C.BallLineCollision(b, 0) return b.w.x"), -0.49090909090909096);
}

TEST_F(MemberValuesTest, BallOperations) {
  const Case cases[] = {
      {"a new ball", "local b = Ball(11) return bit(b.IsMovingOrSpinning), b.radius, b.type, b.number, state(b)",
       [] {
         LogicalBall b(11);
         // Not moving, radius 11 as passed to the constructor, and type and number 0; the nine
         // values of its state follow.
         std::vector<double> r = {0, 11, 0, 0};
         const auto s = StateOf(b);
         r.insert(r.end(), s.begin(), s.end());
         return r;
       }},
      {"predicates of a ball spinning on the spot",
       "local b = ball(0, 0, 0, 0, 0, 0, 5) return bit(b.IsSpinning), bit(b.IsMovingOrSpinning), bit(b.IsMoving)",
       [] {
         // Spin about z alone counts as spinning but not as moving.
         return std::vector<double>{1, 1, 0};
       }},
      {"a moving ball whose velocity is -0 is at rest",
       "local b = ball(0, 0, 0, 0) b.velocity:Reverse() return bit(b.IsMoving)", [] { return std::vector<double>{0}; }},
      {"IsInPocket is state 3 only",
       "local b = Ball(11) b.state = Ball.nSTATE_IN_POCKET local two = bit(b.IsInPocket) "
       "b.state = Ball.nSTATE_POCKETED return two, bit(b.IsInPocket)",
       [] {
         // The script asks twice: IN_POCKET must still give 0, and POCKETED gives 1.
         return std::vector<double>{0, 1};
       }},
      {"Move", "local b = ball(1.5, -2, 33.3, -17.1) b:Move(0.015) return state(b)",
       [] {
         LogicalBall b(11);
         // Place returns the ball itself, not a copy, so Move acts on the b that is read in the
         // next line.
         Place(b, 1.5, -2, 33.3, -17.1).Move(0.015);
         return StateOf(b);
       }},
      {"Rotate turns the orientation by the spin",
       "local b = ball(0, 0, 0, 0, 3, -2, 40) b:Rotate(0.015) b:Rotate(0.015) return m3(b.rotation)",
       [] {
         LogicalBall b(11);
         Place(b, 0, 0, 0, 0, 3, -2, 40).Rotate(0.015);
         // The second turn starts from an orientation that is no longer the identity, so a Rotate
         // that forgot the earlier turn would show.
         b.Rotate(0.015);
         return Of(*b.rotation);
       }},
      {"StopMoving, then Init keeps pocketNum",
       "local b = ball(5, 6, 7, 8, 1, 2, 3) b.pocketNum = 4 b.state = 2 b:StopMoving() "
       "local r = {state(b)} b:Init() for _, x in ipairs({state(b)}) do r[#r + 1] = x end return table.unpack(r)",
       [] {
         LogicalBall b(11);
         Place(b, 5, 6, 7, 8, 1, 2, 3);
         b.pocketNum = 4;
         b.state = 2;
         b.StopMoving();
         // The first nine values are copied before Init runs, so the list holds the ball both
         // after StopMoving and after Init.
         std::vector<double> r = StateOf(b);
         b.Init();
         const auto after = StateOf(b);
         r.insert(r.end(), after.begin(), after.end());
         return r;
       }},
  };
  Check(std::begin(cases), std::end(cases));
}

// Most figures here are constants. The layout numbers that scripts rely on are written out, and
// longer tables are read from the C++ arrays.
TEST_F(MemberValuesTest, TableAndConfiguration) {
  const Case cases[] = {
      {"scalars",
       "local K = B.BallEngineConfig return K.BALL_COUNT, K.BALL_RADIUS, K.WIDTH, K.HEIGHT, K.TIME, K.START_VELOCITY",
       [] { return std::vector<double>{16, 11, 808, 410, 0.015, 15}; }},
      {"rectangles and the cue ball spot",
       "local K = B.BallEngineConfig local r = {} for _, R in ipairs({K.TABLE_RECT, K.TABLE_BREAK_RECT}) do "
       "for _, f in ipairs({'x', 'y', 'width', 'height', 'top', 'bottom', 'right', 'left'}) do r[#r + 1] = R[f] end "
       "end "
       "r[#r + 1] = K.WHITE_POS.x r[#r + 1] = K.WHITE_POS.y return table.unpack(r)",
       [] {
         // Eight fields for each rectangle, in the order of the script's list of names, then the
         // two coordinates of the cue ball spot.
         std::vector<double> r;
         for (const auto& R : {BallEngineConfig::TABLE_RECT, BallEngineConfig::TABLE_BREAK_RECT})
           r.insert(r.end(), {R->x, R->y, R->width, R->height, R->top, R->bottom, R->right, R->left});
         r.insert(r.end(), {-234, -50});
         return r;
       }},
      {"pocket and cushion points, and the snooker spots",
       "local K = B.BallEngineConfig local r = {} for _, A in ipairs({K.POCKET_POS, K.TABLE_POINTS, "
       "K.SNOOKER_BALL_START_POS}) do r[#r + 1] = A.Count for k = 0, A.Count - 1 do r[#r + 1] = A[k][0] "
       "r[#r + 1] = A[k][1] end end return table.unpack(r)",
       [] {
         // Each array is preceded by its length, written out as 6, 28 and 7, so a script array of
         // the wrong size fails at its count. Together that makes 85 values.
         std::vector<double> r = {6};
         for (const auto& p : BallEngineConfig::POCKET_POS) r.insert(r.end(), {p[0], p[1]});
         r.push_back(28);
         for (const auto& p : BallEngineConfig::TABLE_POINTS) r.insert(r.end(), {p[0], p[1]});
         r.push_back(7);
         for (const auto& p : BallEngineConfig::SNOOKER_BALL_START_POS)
           r.insert(r.end(), {static_cast<double>(p[0]), static_cast<double>(p[1])});
         return r;
       }},
      {"ContainsPoint is strict on every edge",
       "local R = B.BallEngineConfig.TABLE_RECT return bit(R:ContainsPoint(396.35, 0)), "
       "bit(R:ContainsPoint(396.34, 0)), bit(R:ContainsPoint(-396.35, 0)), bit(R:ContainsPoint(0, 197.425)), "
       "bit(R:ContainsPoint(0, -197.425)), bit(R:ContainsPoint(0, -197.42)), bit(R:ContainsPoint(0, 0))",
       [] {
         const Rectangle& R = *BallEngineConfig::TABLE_RECT;
         // The points go in pairs close to an edge, such as 396.35 and 396.34 on the right or
         // -197.425 and -197.42 in y, so a comparison with < swapped for <= shows in one of them.
         return std::vector<double>{Bit(R.ContainsPoint(396.35, 0)),   Bit(R.ContainsPoint(396.34, 0)),
                                    Bit(R.ContainsPoint(-396.35, 0)),  Bit(R.ContainsPoint(0, 197.425)),
                                    Bit(R.ContainsPoint(0, -197.425)), Bit(R.ContainsPoint(0, -197.42)),
                                    Bit(R.ContainsPoint(0, 0))};
       }},
      {"a new Rectangle derives its sides",
       "local R = B.Rectangle(-1.5, 2, 10.25, 5) return R.top, R.bottom, R.right, R.left",
       [] {
         // The sides follow from position and size: bottom is 2 + 5, right is -1.5 + 10.25, and
         // top and left repeat y and x.
         return std::vector<double>{2, 7, -1.5 + 10.25, -1.5};
       }},
      {"InitBalls",
       "local t = B.TableData() t:InitBalls() local a, e = t.AllBallArr, t.BallArrExceptWhite "
       "return a.Count, e.Count, a[14].type, a[15].type, a[15].number, e[0].number, "
       "bit(rawequal(t.GuideBall, a[0])), t.Vertexs.Count, t.Vertexs[15].x, t.PocketPoints[4].y",
       [] {
         TableData t;
         t.InitBalls();
         // All 16 balls are in one array and 15 in the other, which begins with ball number 1
         // because the cue ball is left out. The 1 in the middle says that GuideBall is the same
         // object as ball 0, not a copy.
         return std::vector<double>{16, 15, 14, 14, 15, 1, 1, 28, 413, 215};
       }},
      {"named constants",
       "return Ball.nSTATE_IN_NONE, Ball.nSTATE_IN_PLAY, Ball.nSTATE_IN_POCKET, Ball.nSTATE_POCKETED, C.turnI, C.MIN, "
       "C.ROLL_PARENT, B.Common.toRADIANS, B.Common.toDEGREES, bit(B.Common.useDEGREES), N2.RADTODEG, N2.DEGTORAD, "
       "N3.toDEGREES, N3.toRADIANS, B.CollisionEngine.MAX_PASSES_PER_CALL",
       [] {
         // The order is that of the script's return list; a constant added to one needs the same
         // place in the other.
         return std::vector<double>{LogicalBall::nSTATE_IN_NONE,
                                    LogicalBall::nSTATE_IN_PLAY,
                                    LogicalBall::nSTATE_IN_POCKET,
                                    LogicalBall::nSTATE_POCKETED,
                                    Collision::turnI,
                                    Collision::MIN,
                                    Collision::ROLL_PARENT,
                                    Common::toRADIANS,
                                    Common::toDEGREES,
                                    Bit(Common::useDEGREES),
                                    Number2D::RADTODEG,
                                    Number2D::DEGTORAD,
                                    Number3D::toDEGREES,
                                    Number3D::toRADIANS,
                                    CollisionEngine::MAX_PASSES_PER_CALL};
       }},
  };
  Check(std::begin(cases), std::end(cases));
  // The trailing digits belong to the value: the side is a rounded result, and EXPECT_EQ accepts
  // no neighbouring double.
  EXPECT_EQ(Eval<double>("B.BallEngineConfig.TABLE_BREAK_RECT.right"), -234.35000000000002);
  // This literal and the double nearest to pi / 180 differ in their last bits, so putting the
  // computed value in its place would change results.
  EXPECT_EQ(Eval<double>("B.Common.toRADIANS"), 0.0174532925199433);
  EXPECT_EQ(Eval<double>("C.ROLL_PARENT"), 0.285714);
  EXPECT_EQ(Eval<bool>("B.Common.useDEGREES"), false);
}

// Builds the same small table twice, once in Lua and once in C++, and drives both engines with the
// same calls. Later steps start from what earlier ones left behind, so each operation on one side
// needs its partner on the other.
TEST_F(MemberValuesTest, EngineOperations) {
  // A table of three balls: the cue ball rolling at ball 2, ball 1 at rest near pocket 5.
  Run(R"(
    B.BallEngineConfig.BALL_COUNT = 3
    tableData = B.TableData() tableData:InitBalls()
    B.BallEngineConfig.BALL_COUNT = 16
    engine = B.CollisionEngine() engine:Init(tableData.AllBallArr, tableData.PocketPoints, tableData.Vertexs)
    local a = tableData.AllBallArr
    a[0].position:Reset(-200, 0) a[0].velocity:Reset(900, 3) a[0].w:Reset(0, 0, 12)
    a[1].position:Reset(4, -204)
    a[2].position:Reset(100, 0)
  )");
  TableData tableData;
  // BALL_COUNT is static and InitBalls reads it, so it is lowered only around that call. It must
  // be back at 16 afterwards, because it outlives this test and others expect 16. The script above
  // does the same.
  BallEngineConfig::BALL_COUNT = 3;
  tableData.InitBalls();
  BallEngineConfig::BALL_COUNT = 16;
  CollisionEngine engine;
  engine.Init(tableData.AllBallArr(), tableData.PocketPoints(), tableData.Vertexs());
  // A reference to the engine's own balls: the positions set below, after Init, are the ones it
  // works with.
  auto& a = *tableData.AllBallArr();
  a[0]->position->Reset(-200, 0);
  a[0]->velocity->Reset(900, 3);
  a[0]->w->Reset(0, 0, 12);
  a[1]->position->Reset(4, -204);
  a[2]->position->Reset(100, 0);

  EXPECT_EQ(Eval<std::int64_t>("engine:FindTableFistCollisionBall(0.015).Count"), 0)
      << "no ball is examined before the first step";
  EXPECT_EQ(engine.FindTableFistCollisionBall(0.015)->size(), 0u);
  // Ball 2 is at rest, so nothing is found and the script sees nil.
  EXPECT_TRUE(Eval<bool>("engine:FindFirstCollisionBall(tableData.AllBallArr[2], 0.015) == nil"));

  // Reads the balls through the reference at each call, so it gives the state at that moment: 27
  // values for three balls.
  auto ballState = [&] {
    std::vector<double> r;
    for (const auto& b : a) {
      const auto s = StateOf(*b);
      r.insert(r.end(), s.begin(), s.end());
    }
    return r;
  };
  // The cue ball has 278 to go until it touches ball 2, which at 900 takes about 21 steps of 0.015
  // if friction is left out. Forty calls therefore cover the approach, the impact and some time
  // after it.
  for (int call = 0; call < 40; ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    binding::LuaResults got =
        Run("local r = {bit(engine:RunBallCollision(0.015))} "
            "for i = 0, 2 do for _, x in ipairs({state(tableData.AllBallArr[i])}) do r[#r + 1] = x end end "
            "r[#r + 1] = engine.allCollisionList.Count r[#r + 1] = engine.firstCollistionBall return table.unpack(r)");
    // The step must come first, as the balls are read after it, just as the script runs its engine
    // before it collects the states.
    std::vector<double> expected = {Bit(engine.RunBallCollision(0.015))};
    const auto balls = ballState();
    expected.insert(expected.end(), balls.begin(), balls.end());
    expected.push_back(static_cast<double>(engine.allCollisionList->size()));
    expected.push_back(engine.firstCollistionBall);
    ASSERT_EQ(got.size(), expected.size());
    // Comparing after each call, not just at the end, shows in the trace the first call at which
    // the two engines part.
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(SameBits(got[i].As<double>(), expected[i])) << i;
  }
  EXPECT_EQ(engine.firstCollistionBall, 2) << "the shot must reach ball 2 for the comparison to mean something";
  // Without this the run could agree on both sides and never touch the handling of pockets.
  EXPECT_EQ(a[1]->state, LogicalBall::nSTATE_IN_POCKET) << "ball 1 must be pulled in";

  // The remaining operations, called one by one on the same tables.
  const Case direct[] = {
      {"FindFirstCollisionBall, TurnCollision and UpdateAllVelocity",
       "local a = tableData.AllBallArr a[2].position:Reset(300, 150) a[2].velocity:Reset(40, 600) "
       "local e = engine:FindFirstCollisionBall(a[2], 0.2) local found = {e.ballA, e.ballB, e.time, e.x, e.y} "
       "engine:TurnCollision(e) local turned = bit(engine:UpdateAllVelocity(0.015)) "
       "local r = {state(a[2])} for _, x in ipairs(found) do r[#r + 1] = x end r[#r + 1] = turned "
       "return table.unpack(r)",
       [&] {
         // Works on the tables as the loop left them, so equal results here depend on the loop
         // having kept both in step. From y = 150 at speed 600 the ball covers 120 in the 0.2
         // asked for, enough to meet the cushion.
         a[2]->position->Reset(300, 150);
         a[2]->velocity->Reset(40, 600);
         const auto e = engine.FindFirstCollisionBall(*a[2], 0.2);
         engine.TurnCollision(*e);
         const bool turned = engine.UpdateAllVelocity(0.015);
         std::vector<double> r = StateOf(*a[2]);
         // The script copies the fields of the event before TurnCollision, while here they are
         // read after it and after UpdateAllVelocity. The values agree only as long as neither
         // call changes the event.
         r.insert(r.end(),
                  {static_cast<double>(e->ballA), static_cast<double>(e->ballB), e->time, e->x, e->y, Bit(turned)});
         return r;
       }},
  };
  Check(std::begin(direct), std::end(direct));
}

}  // namespace
}  // namespace billiards_lua_test
