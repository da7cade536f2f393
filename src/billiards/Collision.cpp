/*
 * Computes contact times by handing ball states to the shared kernels, and contact responses by
 * turning velocities into the contact's frame, changing them there and turning them back. The time
 * functions only read the balls; the responses and UpdateVelocity write through the balls' vectors
 * in place. BallBallCollision takes its line of centres from the current positions, so the balls
 * must already have been moved to the contact.
 */
#include "billiards/Collision.h"

#include <cmath>

#include "billiards/CollisionKernels.h"
#include "billiards/SegmentFrame.h"

namespace Billiards {

namespace {

// The tangential limit factor of the cushion response, the double product 0.7 * 0.7.
constexpr double kSideFrictionLimit = 0.7 * 0.7;
// The product is not the double nearest 0.49; the assertion pins the exact value the results
// depend on.
static_assert(kSideFrictionLimit == 0.48999999999999994);

using kernels::Max;
using kernels::Min;

}  // namespace

static_assert(Collision::MIN == kernels::kMin);

// The two branches undo each other: with s = 1 and c = 0, reverse takes (0, 1) to (1, 0), and the
// other branch takes it back.
Number2D Collision::RotateCalculate(double xpos, double ypos, double s, double c, bool reverse) {
  if (reverse) return Number2D(ypos * s + xpos * c, ypos * c - xpos * s);
  return Number2D(xpos * c - ypos * s, xpos * s + ypos * c);
}

double Collision::GetAngle(double x, double y) {
  // Handled apart because y / x would divide by zero; (0, 0) gives pi/2.
  if (x == 0.0) return y >= 0.0 ? 1.5707963267948966 : -1.5707963267948966;
  const double a = std::atan(y / x);
  // atan covers only the right half-plane, so the left one is shifted by pi: (-1, -1) gives pi/4 +
  // pi = 5pi/4.
  return x < 0.0 ? a + 3.141592653589793 : a;
}

double Collision::BallBallCollisionTime(const LogicalBall& ball1, const LogicalBall& ball2, double time) {
  return kernels::BallBallTime(*ball1.position, *ball1.velocity, ball1.radius, *ball2.position, *ball2.velocity,
                               ball2.radius, time);
}

void Collision::BallBallCollision(LogicalBall& ball1, LogicalBall& ball2) {
  const Number2D& pA = *ball1.position;
  const Number2D& pB = *ball2.position;
  const double theta = std::atan2(pB.y - pA.y, pB.x - pA.x);
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  Number2D nA = RotateCalculate(ball1.velocity->x, ball1.velocity->y, s, c, true);
  Number2D nB = RotateCalculate(ball2.velocity->x, ball2.velocity->y, s, c, true);
  const double uA = nA.x;
  const double uB = nB.x;
  nA.x = uB;
  // Equals uA except for rounding, so simplifying it could change the last bits of a simulation.
  nB.x = uB + (uA - uB);
  const Number2D outA = RotateCalculate(nA.x, nA.y, s, c, false);
  ball1.velocity->x = outA.x;
  ball1.velocity->y = outA.y;
  const Number2D outB = RotateCalculate(nB.x, nB.y, s, c, false);
  ball2.velocity->x = outB.x;
  ball2.velocity->y = outB.y;
}

void Collision::UpdateVelocity(LogicalBall& ball, double time) {
  static_assert(kernels::kTurnI == turnI && kernels::kRollParent == ROLL_PARENT &&
                kernels::kSlidResistance == SLID_RESISTANCE && kernels::kRollResistance == ROLL_RESISTANCE &&
                kernels::kSideSpinDecay == SLID_RESISTANCE * SLID_FORCE);
  kernels::UpdateVelocity(ball, time);
}

// In the turned frame the segment runs along +x and both ends share one y, so the end's x is
// enough. c and s must be set before Turn is used.
SegmentFrame SegmentFrame::Of(const Number2D& pStart, const Number2D& pEnd) {
  SegmentFrame frame;
  const double theta = std::atan2(pEnd.y - pStart.y, pEnd.x - pStart.x);
  frame.c = std::cos(theta);
  frame.s = std::sin(theta);
  frame.start = frame.Turn(pStart.x, pStart.y);
  frame.endX = frame.Turn(pEnd.x, pEnd.y).x;
  return frame;
}

double Collision::BallLineCollisionTime(const LogicalBall& ball, const Number2D& pStart, const Number2D& pEnd,
                                        double time) {
  return SegmentFrame::Of(pStart, pEnd).BallTime(*ball.position, *ball.velocity, ball.radius, time);
}

double Collision::BallPointCollisionTime(const LogicalBall& ball, const Number2D& p, double time) {
  return kernels::BallPointTime(*ball.position, *ball.velocity, ball.radius, p, time);
}

void Collision::BallLineCollision(LogicalBall& ball, double angle) {
  Number2D& v = *ball.velocity;
  Number3D& w = *ball.w;
  const double r = ball.radius;
  const double c = std::cos(angle);
  const double s = std::sin(-angle);

  const double vt = c * v.x - s * v.y;
  const double vn = s * v.x + c * v.y;

  const double g = vt - r * w.z;
  // The friction impulse is capped by the strength of the impact: g = 5 and vn = 10 give min(2,
  // 4.9) = 2, so m = -2, against the slip.
  const double f = Min(std::fabs(g) / turnI, std::fabs(vn) * kSideFrictionLimit);
  // Without the zero case, g / |g| would be NaN and spread into velocity and spin.
  const double m = g == 0.0 ? 0.0 : -(f * g) / std::fabs(g);

  w.z = w.z + (m * (-turnI)) / r;

  const double vn2 = vn * (-DOPE);
  const double vt2 = vt + m;
  v.x = s * vn2 + c * vt2;
  v.y = c * vn2 - vt2 * s;

  const double a = c * w.x - s * w.y;
  const double b = s * w.x + c * w.y;
  // Uses vn from before the bounce; only the spin component along the cushion changes, and b is
  // turned back as it was.
  const double a2 = a + (vn * (-BL_COLLISION)) / r;
  w.x = s * b + c * a2;
  w.y = c * b + a2 * (-s);
}

}  // namespace Billiards
