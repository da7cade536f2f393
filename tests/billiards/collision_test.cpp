// The collision primitives on the worked cases of the model.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "billiards/Collision.h"
#include "billiards/LogicalBall.h"

namespace {

using namespace Billiards;

// The answer for "no contact within the time budget". As infinity, it loses every comparison for
// the earliest contact.
constexpr double kNever = std::numeric_limits<double>::infinity();

// Makes a ball of radius 11, so two of them touch when their centres are 22 apart. Spin is zero
// unless given.
LogicalBall MakeBall(double px, double py, double vx, double vy, double wx = 0, double wy = 0, double wz = 0) {
  LogicalBall b(11.0);
  b.position->Reset(px, py);
  b.velocity->Reset(vx, vy);
  b.w->Reset(wx, wy, wz);
  return b;
}

TEST(CollisionTest, BallBallContactTimes) {
  struct Case {
    const char* name;
    LogicalBall a;
    LogicalBall b;
    double expected;
  };
  // The time is the gap over the closing speed. "ahead" has 23 - 22 = 1 to cover at 100, so 0.01,
  // within the budget of 0.015; "too late" has 78 to cover, so 0.78. An overlap of 2 gives -0.02:
  // a negative time is returned as it is.
  const Case cases[] = {
      {"touching now", MakeBall(0, 0, 10, 0), MakeBall(22, 0, 0, 0), Collision::MIN},
      {"same velocity", MakeBall(0, 0, 10, 5), MakeBall(30, 0, 10, 5), kNever},
      {"moving apart", MakeBall(0, 0, -10, 0), MakeBall(30, 0, 10, 0), kNever},
      {"passing wide", MakeBall(0, 0, 100, 0), MakeBall(50, 30, 0, 0), kNever},
      {"too late for the budget", MakeBall(0, 0, 100, 0), MakeBall(100, 0, 0, 0), kNever},
      {"ahead", MakeBall(0, 0, 100, 0), MakeBall(23, 0, 0, 0), 0.01},
      {"overlapping and approaching", MakeBall(0, 0, 100, 0), MakeBall(20, 0, 0, 0), -0.02},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double t = Collision::BallBallCollisionTime(c.a, c.b, 0.015);
    // Infinity and MIN are compared exactly: a near-comparison of two infinities would subtract
    // them and get NaN.
    if (std::isinf(c.expected) || c.expected == Collision::MIN) {
      EXPECT_EQ(t, c.expected);
    } else {
      EXPECT_NEAR(t, c.expected, 1e-12);
    }
  }
}

TEST(CollisionTest, HeadOnContactExchangesVelocities) {
  LogicalBall a = MakeBall(0, 0, 10, 0, 1, 2, 3);
  LogicalBall b = MakeBall(22, 0, 0, 0);
  // Equal balls meeting head-on swap their velocities. Only velocities change here, not positions
  // or spin.
  Collision::BallBallCollision(a, b);
  EXPECT_EQ(a.velocity->x, 0.0);
  EXPECT_EQ(a.velocity->y, 0.0);
  EXPECT_EQ(b.velocity->x, 10.0);
  EXPECT_EQ(b.velocity->y, 0.0);
  EXPECT_EQ(a.w->z, 3.0) << "spin is not exchanged";
  EXPECT_EQ(a.position->x, 0.0);
}

TEST(CollisionTest, SlidingBallForAWholeStep) {
  LogicalBall b = MakeBall(0, 0, 100, 0);
  // The time until sliding turns into rolling. At about 0.073 it is longer than the step of 0.015,
  // so friction acts as sliding throughout: 100 - 392 * 0.015 = 94.12.
  const double ts = 100 * Collision::ROLL_PARENT / 392.0;
  EXPECT_NEAR(ts, 0.0728862, 1e-7);
  Collision::UpdateVelocity(b, 0.015);
  EXPECT_DOUBLE_EQ(b.velocity->x, 94.12);
  EXPECT_EQ(b.velocity->y, 0.0);
  EXPECT_EQ(b.w->x, 0.0);
  EXPECT_DOUBLE_EQ(b.w->y, -1.3363636363636364);
  EXPECT_EQ(b.w->z, 0.0);
}

TEST(CollisionTest, RollingBallLosesSpeedAndKeepsRolling) {
  // The spin matches the speed, w.y = -v.x / 11, so the ball rolls from the start. It loses only
  // 19.6 * 0.015 = 0.294 in the step.
  LogicalBall b = MakeBall(0, 0, 50, 0, 0, -50.0 / 11.0, 0);
  Collision::UpdateVelocity(b, 0.015);
  EXPECT_DOUBLE_EQ(b.velocity->x, 49.706);
  // Compared exactly, because the spin has to be set from the new speed and not slowed on its own.
  EXPECT_EQ(b.w->x, b.velocity->y / 11.0);
  EXPECT_EQ(b.w->y, -b.velocity->x / 11.0);
}

TEST(CollisionTest, RollingBallStopsAtExactlyZero) {
  // The step would take 0.294 from a speed of 0.1. The speed has to stop at zero instead of
  // turning negative, and the spin has to end with it.
  LogicalBall b = MakeBall(0, 0, 0.1, 0, 0, -0.1 / 11.0, 0);
  Collision::UpdateVelocity(b, 0.015);
  EXPECT_EQ(b.velocity->x, 0.0);
  EXPECT_FALSE(b.IsMovingOrSpinning());
}

TEST(CollisionTest, SideSpinDecaysLinearlyToZero) {
  for (const double wz : {1.0, -1.0, 10.0}) {
    LogicalBall b = MakeBall(0, 0, 0, 0, 0, 0, wz);
    Collision::UpdateVelocity(b, 0.015);
    // A step takes 0.015 * 156.8 = 2.352 off the size of the spin: 10 becomes 7.648, while 1 and
    // -1 end at 0 without changing sign.
    EXPECT_DOUBLE_EQ(std::fabs(b.w->z), std::max(0.0, std::fabs(wz) - 0.015 * 156.8)) << wz;
    EXPECT_TRUE(wz > 0 ? b.w->z >= 0 : b.w->z <= 0);
  }
}

TEST(CollisionTest, FrictionLeavesBallsOutOfPlayAlone) {
  for (const int state : {2, 3}) {
    LogicalBall b = MakeBall(0, 0, 100, 0, 1, 1, 1);
    b.state = state;
    Collision::UpdateVelocity(b, 0.015);
    EXPECT_EQ(b.velocity->x, 100.0);
    EXPECT_EQ(b.w->z, 1.0);
  }
}

TEST(CollisionTest, GetAngle) {
  struct Case {
    double x, y, expected;
  };
  const double pi = std::numbers::pi;
  // Differs from atan2 on the left side: (-1, -1) gives 225 degrees, not -135, and (0, 0) gives
  // 90. Negative zero counts as zero.
  for (const auto& c : {Case{0, 0, pi / 2}, Case{-0.0, 5, pi / 2}, Case{0, -1, -pi / 2}, Case{-1, 0, pi},
                        Case{1, -1, -pi / 4}, Case{1, 0, 0}, Case{-1, -1, pi + pi / 4}}) {
    EXPECT_DOUBLE_EQ(Collision::GetAngle(c.x, c.y), c.expected) << c.x << ", " << c.y;
  }
  // A comparison with NaN is false, so the result is that of a negative y, -pi/2.
  EXPECT_EQ(Collision::GetAngle(0, std::nan("")), -1.5707963267948966);
}

TEST(CollisionTest, CushionContactTimes) {
  // The top cushion 21 -> 22 runs from (371, -198) to (27, -197); the play is below it (larger y).
  const Number2D start(371, -198);
  const Number2D end(27, -197);
  struct Case {
    const char* name;
    LogicalBall ball;
    bool hits;
  };
  // At x = 200 the line lies near y = -197.5. The ball at -180 has its rim at -191, about 6.5
  // away, which takes 0.0065 at speed 1000. From y = 0 the gap is about 186.5, too far for 0.015,
  // and at -190 the rim is past the line already.
  const Case cases[] = {
      {"towards it", MakeBall(200, -180, 0, -1000), true},
      {"parallel", MakeBall(200, -180, 1000, 0), false},
      {"away", MakeBall(200, -180, 0, 1000), false},
      {"touching point past the end", MakeBall(20, -180, -100, -1000), false},
      {"too far for the budget", MakeBall(200, 0, 0, -1000), false},
      {"already over the line", MakeBall(200, -190, 0, -1000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double t = Collision::BallLineCollisionTime(c.ball, start, end, 0.015);
    if (c.hits) {
      EXPECT_GT(t, 0.0);
      EXPECT_LT(t, 0.015);
    } else {
      EXPECT_EQ(t, kNever);
    }
  }
}

TEST(CollisionTest, JawContactsDueWithinMinAreDiscardedButBallContactsAreRoundedUp) {
  const Number2D jaw(0, 0);
  // Rim exactly on the point: due now.
  const LogicalBall touching = MakeBall(-11, 0, 10, 0);
  EXPECT_EQ(Collision::BallPointCollisionTime(touching, jaw, 0.015), kNever);
  // The rim is 12 - 11 = 1 from the point, covered at 100 in 0.01.
  const LogicalBall ahead = MakeBall(-12, 0, 100, 0);
  EXPECT_NEAR(Collision::BallPointCollisionTime(ahead, jaw, 0.015), 0.01, 1e-12);
  // The same ball is again due at time 0, but against another ball the answer is MIN, so this
  // contact is not lost.
  EXPECT_EQ(Collision::BallBallCollisionTime(touching, MakeBall(11, 0, 0, 0), 0.015), Collision::MIN);
  // At rest the closest approach is 0/0: NaN, which no caller keeps.
  EXPECT_TRUE(std::isnan(Collision::BallPointCollisionTime(MakeBall(-5, 0, 0, 0), jaw, 0.015)));
}

TEST(CollisionTest, CushionResponse) {
  LogicalBall b = MakeBall(0, 0, 0, 10);
  Collision::BallLineCollision(b, 0.0);
  EXPECT_EQ(b.velocity->x, 0.0);
  // The speed into the cushion comes back reversed and reduced, 10 * 0.804. These checks compare
  // doubles exactly, so even a regrouping of the arithmetic that changes the last bit would fail.
  EXPECT_EQ(b.velocity->y, -8.040000000000001);
  EXPECT_EQ(b.w->x, -0.49090909090909096);
  EXPECT_EQ(b.w->x, (10 * -0.54) / 11);
  EXPECT_EQ(b.w->y, 0.0);
  EXPECT_EQ(b.w->z, 0.0);

  // Sliding along the cushion: friction slows the along-speed and sets side spin.
  LogicalBall slide = MakeBall(0, 0, 50, 10);
  Collision::BallLineCollision(slide, 0.0);
  EXPECT_LT(slide.velocity->x, 50.0);
  EXPECT_NE(slide.w->z, 0.0);
}

}  // namespace
