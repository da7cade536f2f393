#include "billiards/LogicalBall.h"

namespace Billiards {

Matrix3D LogicalBall::_tmpMatrix3D{};
Number3D LogicalBall::_tmpNumber3D{};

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

void LogicalBall::Rotate(double time) {
  _tmpNumber3D.CopyFrom(*w);
  const double m = _tmpNumber3D.Modulo();
  _tmpNumber3D.Normalise();
  _tmpMatrix3D.Reset();
  _tmpMatrix3D.RotationMatrix(_tmpNumber3D, m * time);
  rotation->Multiply(_tmpMatrix3D);
}

void LogicalBall::StopMoving() {
  velocity->Reset(0.0, 0.0);
  w->Reset(0.0, 0.0, 0.0);
}

bool LogicalBall::IsMovingOrSpinning() const { return IsMoving() || IsSpinning(); }

bool LogicalBall::IsMoving() const { return velocity->x != 0.0 || velocity->y != 0.0; }

bool LogicalBall::IsSpinning() const { return w->x != 0.0 || w->y != 0.0 || w->z != 0.0; }

bool LogicalBall::IsInPocket() const { return state == nSTATE_POCKETED; }

}  // namespace Billiards
