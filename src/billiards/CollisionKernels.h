#pragma once
// The contact-time arithmetic, inline so the engine's search loops run it
// without a call per pair; Collision's public operations are these same
// functions. Only files of this library include it, so it is always compiled
// with the simulation's floating-point flags.

#include <cmath>
#include <limits>

#include "billiards/LogicalBall.h"
#include "billiards/Number2D.h"

namespace Billiards::kernels {

constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr double kMin = 1e-11;
// Friction, as named in Collision (checked there): 2.5 = 1 / (2/5) for a solid
// sphere, sliding time factor 2/7 to six places, sliding and rolling
// decelerations 0.4 and 0.02 times gravity (980), side spin decay 392 * 0.4.
constexpr double kTurnI = 2.5;
constexpr double kRollParent = 0.285714;
constexpr double kSlidResistance = 0.4 * 980.0;
constexpr double kRollResistance = 0.02 * 980.0;
constexpr double kSideSpinDecay = 392.0 * 0.4;
static_assert(kSlidResistance == 392.0 && kRollResistance == 19.6 && kSideSpinDecay == 156.8);

// The first argument when it is NaN, else the smaller (the second when equal).
inline double Min(double a, double b) {
  if (std::isnan(a)) return a;
  return a < b ? a : b;
}

inline double Max(double a, double b) {
  if (std::isnan(a)) return a;
  return a > b ? a : b;
}

inline double BallBallTime(const Number2D& pA, const Number2D& vA, double rA, const Number2D& pB, const Number2D& vB,
                           double rB, double time) {
  const double dvx = vA.x - vB.x;
  const double dvy = vA.y - vB.y;
  const double q = dvx * dvx + dvy * dvy;
  if (q < kMin) return kNever;
  const double dpx = pA.x - pB.x;
  const double dpy = pA.y - pB.y;
  const double h = dpx * dvx + dpy * dvy;
  if (h >= 0.0) return kNever;
  const double rr = rA + rB;
  const double k = (dpx * dpx + dpy * dpy) - rr * rr;
  const double d = h * h - k * q;
  if (d < 0.0) return kNever;
  const double t = (-h - std::sqrt(d)) / q;
  if (t <= 0.0 && t > -kMin) return kMin;
  if (t - kMin > time) return kNever;
  return t;
}

inline double BallPointTime(const Number2D& pos, const Number2D& v, double r, const Number2D& p, double time) {
  const double dx = p.x - pos.x;
  const double dy = p.y - pos.y;
  const double q = v.x * v.x + v.y * v.y;
  const double h = -(v.x * dx) - v.y * dy;
  const double e = dx * dx + dy * dy;
  if (e - (h * h) / q >= r * r) return kNever;
  const double t = (-h - std::sqrt(h * h - q * (e - r * r))) / q;
  if (t - kMin > time || t <= kMin) return kNever;
  return t;
}

// Sliding friction until the ball rolls, then rolling resistance, and side spin decay.
inline void UpdateVelocity(LogicalBall& ball, double time) {
  if (ball.state != LogicalBall::nSTATE_IN_PLAY || !ball.IsMovingOrSpinning()) return;
  Number2D& v = *ball.velocity;
  Number3D& w = *ball.w;
  const double r = ball.radius;

  // The negated velocity of the point touching the cloth.
  const double ux = -v.x - w.y * r;
  const double uy = r * w.x - v.y;
  const double u = std::sqrt(ux * ux + uy * uy);
  const double ts = u * kRollParent / kSlidResistance;

  if (ts > kMin) {
    const double k = Min(ts, time) * kSlidResistance / u;
    v.x = ux * k + v.x;
    v.y = uy * k + v.y;
    w.x = w.x + (uy * k) * (-kTurnI) / r;
    w.y = w.y + (ux * k) * kTurnI / r;
  }
  // A ball with zero speed here gets f = 0: the division gives +inf.
  if (ts < time) {
    const double speed = std::sqrt(v.x * v.x + v.y * v.y);
    const double f = Max(0.0, 1.0 - (time - ts) * kRollResistance / speed);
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

}  // namespace Billiards::kernels
