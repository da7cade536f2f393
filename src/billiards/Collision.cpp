#include "billiards/Collision.h"

#include <cmath>
#include <limits>

#include "billiards/SegmentFrame.h"

namespace Billiards {

namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();
// The exact products the text of the model names; static_asserts keep them honest.
constexpr double kSideFrictionLimit = 0.7 * 0.7;
constexpr double kSideSpinDecay = 392.0 * 0.4;
static_assert(kSideFrictionLimit == 0.48999999999999994);
static_assert(kSideSpinDecay == 156.8);

// First argument when it is NaN, else the smaller (the second when equal).
double Min(double a, double b) {
  if (std::isnan(a)) return a;
  return a < b ? a : b;
}

double Max(double a, double b) {
  if (std::isnan(a)) return a;
  return a > b ? a : b;
}

}  // namespace

static_assert(Collision::MIN == 1e-11);

Number2D Collision::RotateCalculate(double xpos, double ypos, double s, double c, bool reverse) {
  if (reverse) return Number2D(ypos * s + xpos * c, ypos * c - xpos * s);
  return Number2D(xpos * c - ypos * s, xpos * s + ypos * c);
}

double Collision::GetAngle(double x, double y) {
  if (x == 0.0) return y >= 0.0 ? 1.5707963267948966 : -1.5707963267948966;
  const double a = std::atan(y / x);
  return x < 0.0 ? a + 3.141592653589793 : a;
}

double Collision::BallBallCollisionTime(const LogicalBall& ball1, const LogicalBall& ball2, double time) {
  const Number2D& pA = *ball1.position;
  const Number2D& pB = *ball2.position;
  const Number2D& vA = *ball1.velocity;
  const Number2D& vB = *ball2.velocity;
  const double dvx = vA.x - vB.x;
  const double dvy = vA.y - vB.y;
  const double q = dvx * dvx + dvy * dvy;
  if (q < MIN) return kNever;
  const double dpx = pA.x - pB.x;
  const double dpy = pA.y - pB.y;
  const double h = dpx * dvx + dpy * dvy;
  if (h >= 0.0) return kNever;
  const double rr = ball1.radius + ball2.radius;
  const double k = (dpx * dpx + dpy * dpy) - rr * rr;
  const double d = h * h - k * q;
  if (d < 0.0) return kNever;
  const double t = (-h - std::sqrt(d)) / q;
  if (t <= 0.0 && t > -MIN) return MIN;
  if (t - MIN > time) return kNever;
  return t;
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
  nB.x = uB + (uA - uB);
  const Number2D outA = RotateCalculate(nA.x, nA.y, s, c, false);
  ball1.velocity->x = outA.x;
  ball1.velocity->y = outA.y;
  const Number2D outB = RotateCalculate(nB.x, nB.y, s, c, false);
  ball2.velocity->x = outB.x;
  ball2.velocity->y = outB.y;
}

void Collision::UpdateVelocity(LogicalBall& ball, double time) {
  if (ball.state != LogicalBall::nSTATE_IN_PLAY || !ball.IsMovingOrSpinning()) return;
  Number2D& v = *ball.velocity;
  Number3D& w = *ball.w;
  const double r = ball.radius;

  // The negated velocity of the point touching the cloth.
  const double ux = -v.x - w.y * r;
  const double uy = r * w.x - v.y;
  const double u = std::sqrt(ux * ux + uy * uy);
  const double ts = u * ROLL_PARENT / SLID_RESISTANCE;

  if (ts > MIN) {
    const double k = Min(ts, time) * SLID_RESISTANCE / u;
    v.x = ux * k + v.x;
    v.y = uy * k + v.y;
    w.x = w.x + (uy * k) * (-turnI) / r;
    w.y = w.y + (ux * k) * turnI / r;
  }
  if (ts < time) {
    const double speed = std::sqrt(v.x * v.x + v.y * v.y);
    const double f = Max(0.0, 1.0 - (time - ts) * ROLL_RESISTANCE / speed);
    v.x = v.x * f;
    v.y = v.y * f;
    w.x = v.y / r;
    w.y = -v.x / r;
  }
  const double q = time * kSideSpinDecay;
  if (w.z > 0.0) {
    w.z = Max(0.0, w.z - q);
  } else {
    w.z = Min(0.0, q + w.z);
  }
}

SegmentFrame SegmentFrame::Of(const Number2D& pStart, const Number2D& pEnd) {
  SegmentFrame frame;
  const double theta = std::atan2(pEnd.y - pStart.y, pEnd.x - pStart.x);
  frame.c = std::cos(theta);
  frame.s = std::sin(theta);
  frame.start = Collision::RotateCalculate(pStart.x, pStart.y, frame.s, frame.c, true);
  frame.endX = Collision::RotateCalculate(pEnd.x, pEnd.y, frame.s, frame.c, true).x;
  return frame;
}

double SegmentFrame::BallTime(const LogicalBall& ball, double time) const {
  const Number2D vr = Collision::RotateCalculate(ball.velocity->x, ball.velocity->y, s, c, true);
  if (vr.y <= 0.0) return kNever;
  const double r = ball.radius;
  const Number2D pb = Collision::RotateCalculate(ball.position->x, ball.position->y, s, c, true);
  if (pb.y + r > start.y) return kNever;
  const double t = -(r + (pb.y - start.y)) / vr.y;
  if (t > time) return kNever;
  const double xh = pb.x + t * vr.x;
  if (xh < start.x || xh > endX) return kNever;
  return t;
}

double Collision::BallLineCollisionTime(const LogicalBall& ball, const Number2D& pStart, const Number2D& pEnd,
                                        double time) {
  return SegmentFrame::Of(pStart, pEnd).BallTime(ball, time);
}

double Collision::BallPointCollisionTime(const LogicalBall& ball, const Number2D& p, double time) {
  const Number2D& pos = *ball.position;
  const Number2D& v = *ball.velocity;
  const double r = ball.radius;
  const double dx = p.x - pos.x;
  const double dy = p.y - pos.y;
  const double q = v.x * v.x + v.y * v.y;
  const double h = -(v.x * dx) - v.y * dy;
  const double e = dx * dx + dy * dy;
  if (e - (h * h) / q >= r * r) return kNever;
  const double t = (-h - std::sqrt(h * h - q * (e - r * r))) / q;
  if (t - MIN > time || t <= MIN) return kNever;
  return t;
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
  const double f = Min(std::fabs(g) / turnI, std::fabs(vn) * kSideFrictionLimit);
  const double m = g == 0.0 ? 0.0 : -(f * g) / std::fabs(g);

  w.z = w.z + (m * (-turnI)) / r;

  const double vn2 = vn * (-DOPE);
  const double vt2 = vt + m;
  v.x = s * vn2 + c * vt2;
  v.y = c * vn2 - vt2 * s;

  const double a = c * w.x - s * w.y;
  const double b = s * w.x + c * w.y;
  const double a2 = a + (vn * (-BL_COLLISION)) / r;
  w.x = s * b + c * a2;
  w.y = c * b + a2 * (-s);
}

}  // namespace Billiards
