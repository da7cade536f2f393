#pragma once
// One simulated ball. Scripts, the engine and the ball's view all hold
// references to its position, velocity, spin and orientation objects, so the
// system changes them in place and never replaces them (scripts may).

#include <cstdint>
#include <memory>

#include "billiards/Matrix3D.h"
#include "billiards/Number2D.h"
#include "billiards/Number3D.h"

namespace Billiards {

// The ball's view, made by the ball renderer; a headless ball has none.
class VisualBall;

class LogicalBall {
 public:
  // IN_NONE equals IN_PLAY (1), not 0; scripts read these values.
  static constexpr std::int32_t nSTATE_IN_NONE = 1;
  static constexpr std::int32_t nSTATE_IN_PLAY = 1;
  static constexpr std::int32_t nSTATE_IN_POCKET = 2;
  static constexpr std::int32_t nSTATE_POCKETED = 3;

  // Pattern index for the renderer: 0 the cue ball, 1-15 the numbered balls.
  std::int32_t type = 0;
  // Index of the ball in the table's ball list; the collision engine relies on it.
  std::uint32_t number = 0;
  // The pocket point that captured the ball, once state is 2 or 3.
  std::int32_t pocketNum = 0;
  // 1 in play, 2 captured by a pocket, 3 pocketed (set only by scripts).
  std::int32_t state = nSTATE_IN_PLAY;
  double radius = 0.0;
  std::shared_ptr<Number2D> position;
  // Table units per second.
  std::shared_ptr<Number2D> velocity;
  // Radians per second: x and y about the table's axes (roll, top and back
  // spin), z about the vertical (side spin). The contact point with the cloth
  // moves at (vx + r*wy, vy - r*wx).
  std::shared_ptr<Number3D> w;
  // Orientation, used only for drawing.
  std::shared_ptr<Matrix3D> rotation;
  std::shared_ptr<VisualBall> visualBall;
  // For the scripts; nothing in the system reads or writes it.
  bool needRender = false;

  explicit LogicalBall(double rad);

  // Back to the start values in place; type, number, pocketNum, radius and the view stay.
  void Init();
  void Move(double time);
  // Turns the orientation by the spin w over time; the spin does not change.
  void Rotate(double time);
  void StopMoving();
  // Asks the view to place its sprites and repaint this ball; nothing without a view.
  void UpdateVisualBall();

  // Exact comparisons with zero (-0 counts as zero): friction stops balls at exactly 0.
  bool IsMovingOrSpinning() const { return IsMoving() || IsSpinning(); }
  bool IsMoving() const { return velocity->x != 0.0 || velocity->y != 0.0; }
  bool IsSpinning() const { return w->x != 0.0 || w->y != 0.0 || w->z != 0.0; }
  // State 3 only: a ball just captured (state 2) is not yet in the pocket.
  bool IsInPocket() const;

 private:
  // Scratch reused by every Rotate, so turning a ball allocates nothing; one
  // per thread, so separate tables can be simulated on several threads at once.
  static thread_local Matrix3D _tmpMatrix3D;
  static thread_local Number3D _tmpNumber3D;
};

}  // namespace Billiards
