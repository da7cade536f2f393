#pragma once
// The physics of the simulation as stateless operations: when a ball next
// touches another ball, a cushion segment or a jaw corner within a time budget,
// how a contact changes velocities and spins, and how friction slows a ball
// over a step. Table units and seconds; every product and sum rounded
// separately in the order written.

#include "billiards/LogicalBall.h"
#include "billiards/Number2D.h"

namespace Billiards {

class Collision {
 public:
  // A friction impulse changes the spin by this much per unit of radius (1 / (2/5)).
  static constexpr double turnI = 2.5;
  // Time tolerance of the event tests and of the engine loop.
  static constexpr double MIN = 1e-11;
  // Sliding-time factor: 2/7 to six places, used as written.
  static constexpr double ROLL_PARENT = 0.285714;

  // Time of first contact within time, or +inf. A negative time means the two
  // balls already overlap and still approach; a contact less than MIN in the
  // past or now is reported as MIN. Ball states are not looked at.
  static double BallBallCollisionTime(const LogicalBall& ball1, const LogicalBall& ball2, double time);
  // Equal masses, elastic, no friction between the balls: exchanges the
  // velocity components along the line of centres. Spins stay.
  static void BallBallCollision(LogicalBall& ball1, LogicalBall& ball2);
  // Sliding friction until the ball rolls, then rolling resistance, and side
  // spin decay, over time. Only for a ball in play that moves or spins.
  static void UpdateVelocity(LogicalBall& ball, double time);
  // Time at which the ball touches the segment pStart -> pEnd from its right
  // side (the playing area), or +inf. An exact touch gives 0 (or -0).
  static double BallLineCollisionTime(const LogicalBall& ball, const Number2D& pStart, const Number2D& pEnd,
                                      double time);
  // Time at which the ball's rim touches the point p, or +inf; a contact due
  // within MIN is discarded. NaN for a ball at rest (callers never keep NaN).
  static double BallPointCollisionTime(const LogicalBall& ball, const Number2D& p, double time);
  // Bounce off a cushion whose direction is angle, with friction along it.
  static void BallLineCollision(LogicalBall& ball, double angle);
  // Direction of (x, y) in radians, within (-pi/2, 3pi/2).
  static double GetAngle(double x, double y);

 private:
  static constexpr double DOPE = 0.804;
  static constexpr double SLID_FORCE_SIDE = 0.7;
  static constexpr double SLID_FORCE = 0.4;
  static constexpr double ROLL_FORCE = 0.02;
  static constexpr double MASS = 980.0;
  static constexpr double BL_COLLISION = 0.54;
  static constexpr double SLID_RESISTANCE = SLID_FORCE * MASS;
  static constexpr double ROLL_RESISTANCE = ROLL_FORCE * MASS;

  // (x, y) expressed in the frame turned by the angle with sine s and cosine c
  // (reverse true), or turned back (reverse false).
  static Number2D RotateCalculate(double xpos, double ypos, double s, double c, bool reverse);
};

}  // namespace Billiards
