#pragma once
// A cushion segment turned into its own frame. The turn depends only on the
// segment's end points, so the collision engine keeps one per segment instead
// of repeating the atan2, cos and sin for every ball; the arithmetic is the
// one of Collision::BallLineCollisionTime, which uses this too. Only files of
// this library include it.

#include "billiards/CollisionKernels.h"
#include "billiards/LogicalBall.h"
#include "billiards/Number2D.h"

namespace Billiards {

struct SegmentFrame {
  double s = 0.0;
  double c = 1.0;
  // pStart and pEnd turned into the segment frame (only pEnd's x is needed).
  Number2D start;
  double endX = 0.0;

  static SegmentFrame Of(const Number2D& pStart, const Number2D& pEnd);

  // (x, y) in the segment frame: (y*s + x*c, y*c - x*s).
  Number2D Turn(double x, double y) const { return Number2D(y * s + x * c, y * c - x * s); }

  // Time at which a ball at pos with velocity v and radius r touches the
  // segment from the playing side within time, or +inf.
  double BallTime(const Number2D& pos, const Number2D& v, double r, double time) const {
    const Number2D vr = Turn(v.x, v.y);
    if (vr.y <= 0.0) return kernels::kNever;
    const Number2D pb = Turn(pos.x, pos.y);
    if (pb.y + r > start.y) return kernels::kNever;
    const double t = -(r + (pb.y - start.y)) / vr.y;
    if (t > time) return kernels::kNever;
    const double xh = pb.x + t * vr.x;
    if (xh < start.x || xh > endX) return kernels::kNever;
    return t;
  }
};

}  // namespace Billiards
