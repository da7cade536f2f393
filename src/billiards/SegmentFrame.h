#pragma once
// A cushion segment turned into its own frame. The turn depends only on the
// segment's end points, so the collision engine keeps one per segment instead
// of repeating the atan2, cos and sin for every ball; the arithmetic is the
// one of Collision::BallLineCollisionTime, which uses this too.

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
  double BallTime(const LogicalBall& ball, double time) const;
};

}  // namespace Billiards
