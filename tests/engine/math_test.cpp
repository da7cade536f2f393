/*
 * Pins down the conventions of the engine's math types: the order of Euler turns, the range of
 * returned angles, how colour channels round and clamp, and which edges belong to a rectangle.
 * Results of rotations are compared with a tolerance, while values that must come out unchanged
 * are compared exactly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/color32.h"
#include "engine/quaternion.h"
#include "engine/rect.h"

namespace orv::test {
namespace {

using engine::Quaternion;
using engine::Vector3;

// Compares by distance because rotated vectors carry float rounding errors.
MATCHER_P(Near, expected, "") { return Vector3::Distance(arg, expected) < 1e-4f; }

TEST(QuaternionTest, EulerTurnsAboutZThenXThenY) {
  EXPECT_THAT(Quaternion::Euler(0, 0, 90) * Vector3::right(), Near(Vector3::up()));
  EXPECT_THAT(Quaternion::Euler(90, 0, 0) * Vector3::up(), Near(Vector3::forward()));
  EXPECT_THAT(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Near(Vector3::right()));
  // z first: x → y, then x turns y → z.
  EXPECT_THAT(Quaternion::Euler(90, 0, 90) * Vector3::right(), Near(Vector3::forward()));
  EXPECT_EQ(Quaternion::identity() * Vector3(1, 2, 3), Vector3(1, 2, 3));
}

// Compares rotations instead of angles, since different triples can describe the same turn. With x
// at 90 degrees, for example, the y and z turns share an axis and cannot be told apart.
TEST(QuaternionTest, EulerAnglesRoundTrip) {
  const Vector3 cases[] = {{0, 0, 0}, {10, 20, 30}, {350, 45, 270}, {80, 190, 5}, {90, 30, 0}, {270, 0, 0}};
  for (const Vector3& angles : cases) {
    Quaternion q = Quaternion::Euler(angles);
    Quaternion back = Quaternion::Euler(q.eulerAngles());
    EXPECT_LT(Quaternion::Angle(q, back), 0.05f) << angles.x << " " << angles.y << " " << angles.z;
    Vector3 e = q.eulerAngles();
    for (float v : {e.x, e.y, e.z}) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LT(v, 360.0f);
    }
  }
}

// The axis (1, 1, 0) is not of unit length, so getting 30 degrees back shows that it is
// normalised. A zero axis has no direction and gives the identity.
TEST(QuaternionTest, InverseAngleAxisAndAngle) {
  Quaternion q = Quaternion::AngleAxis(30, {1, 1, 0});
  EXPECT_THAT(Quaternion::Inverse(q) * (q * Vector3(3, -1, 2)), Near(Vector3(3, -1, 2)));
  EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), q), 30.0f, 1e-3f);
  EXPECT_EQ(Quaternion::AngleAxis(45, Vector3::zero()), Quaternion::identity());
}

TEST(ColorTest, Color32RoundsAndClampsChannels) {
  // Half of 255 is 127.5 and rounds up to 128; -1 and 2 are clamped to 0 and 255.
  EXPECT_EQ(engine::Color32::FromColor({1.0f, 0.5f, -1.0f, 2.0f}), engine::Color32(255, 128, 0, 255));
  engine::Color c = engine::Color32(255, 0, 51, 0).ToColor();
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  // 51 / 255 is 0.2.
  EXPECT_FLOAT_EQ(c.b, 0.2f);
  EXPECT_FLOAT_EQ(c.a, 0.0f);
}

TEST(RectTest, EdgesAndContainment) {
  // Covers x from 1 to 4 and y from 2 to 6, with the near edges included and the far ones left
  // out. Rectangles that merely share an edge, as at x = 4 below, do not overlap.
  engine::Rect r(1, 2, 3, 4);
  EXPECT_EQ(r.xMax(), 4.0f);
  EXPECT_EQ(r.yMax(), 6.0f);
  EXPECT_EQ(r.center(), engine::Vector2(2.5f, 4.0f));
  EXPECT_TRUE(r.Contains({1, 2}));
  EXPECT_FALSE(r.Contains({4, 2})) << "the far edge belongs to the next rect";
  EXPECT_TRUE(r.Overlaps(engine::Rect(3.5f, 5.5f, 1, 1)));
  EXPECT_FALSE(r.Overlaps(engine::Rect(4, 2, 1, 1)));
}

}  // namespace
}  // namespace orv::test
