/*
 * Carries a ball through a step: Move shifts the position along the velocity, Rotate turns the
 * orientation by the spin, and StopMoving zeroes both rates. They write into the objects the ball
 * points to, so whoever holds those pointers sees the change at once. The thread-local scratch
 * serves Rotate alone and carries nothing from one call to the next.
 */
#include "billiards/LogicalBall.h"

#include "billiards/VectorKernels.h"
#include "billiards/render/VisualBall.h"

namespace Billiards {

thread_local Matrix3D LogicalBall::_tmpMatrix3D{};
thread_local Number3D LogicalBall::_tmpNumber3D{};

LogicalBall::LogicalBall(double rad)
    : radius(rad),
      position(std::make_shared<Number2D>(0.0, 0.0)),
      velocity(std::make_shared<Number2D>(0.0, 0.0)),
      w(std::make_shared<Number3D>(0.0, 0.0, 0.0)),
      rotation(std::make_shared<Matrix3D>()) {}

void LogicalBall::Init() {
  position->Reset(0.0, 0.0);
  rotation->Reset();
  w->Reset(0.0, 0.0, 0.0);
  velocity->Reset(0.0, 0.0);
  state = nSTATE_IN_PLAY;
}

void LogicalBall::Move(double time) {
  position->x = position->x + velocity->x * time;
  position->y = position->y + velocity->y * time;
}

// Works on a copy of w, because the axis is normalised in place and the spin must survive. Its
// length times time is the angle: w = (0, 0, 2) over 0.5 s turns by 1 radian about z.
void LogicalBall::Rotate(double time) {
  _tmpNumber3D = *w;
  const double m = kernels::Modulo(_tmpNumber3D);
  kernels::NormaliseBy(_tmpNumber3D, m);
  // RotationMatrix overwrites all nine elements, so the reset to the identity before it shows nowhere.
  kernels::RotationMatrix(_tmpMatrix3D, _tmpNumber3D, m * time);
  kernels::Multiply(*rotation, _tmpMatrix3D);
}

void LogicalBall::StopMoving() {
  velocity->Reset(0.0, 0.0);
  w->Reset(0.0, 0.0, 0.0);
}

void LogicalBall::UpdateVisualBall() {
  if (visualBall) visualBall->RenderBall(*this);
}

bool LogicalBall::IsInPocket() const { return state == nSTATE_POCKETED; }

}  // namespace Billiards
