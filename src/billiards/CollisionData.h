#pragma once
// One contact found by a search of the collision engine.

namespace Billiards {

class CollisionData {
 public:
  // number of the ball whose search found the contact
  int ballA = 0;
  // number of the other ball, or -1 for a cushion or jaw
  int ballB = -1;
  // seconds from the start of the search; negative for overlapping balls
  double time = 0.0;
  // direction of the cushion or jaw tangent struck; 0, 0 for a ball-ball contact
  double x = 0.0;
  double y = 0.0;

  CollisionData() = default;
  CollisionData(int a, int b, double t, double xValue, double yValue)
      : ballA(a), ballB(b), time(t), x(xValue), y(yValue) {}
};

}  // namespace Billiards
