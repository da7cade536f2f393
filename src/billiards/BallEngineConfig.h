#pragma once
// The fixed table: pocket points, the cushion outline, the rectangle the
// collision engine filters with, and the values scripts read to set up shots.
// Lengths in table units (a ball's radius is 11), times in seconds.

#include <memory>

#include "billiards/Number2D.h"
#include "billiards/Rectangle.h"

namespace Billiards {

class BallEngineConfig {
 public:
  // Number of balls TableData::InitBalls creates; scripts may change it.
  static int BALL_COUNT;
  static constexpr int BALL_RADIUS = 11;

  // Shared objects, not copies: the collision engine holds TABLE_RECT itself.
  static const std::shared_ptr<Rectangle> TABLE_RECT;
  static const std::shared_ptr<Rectangle> TABLE_BREAK_RECT;

  // Pocket centres: top left, top right, bottom left, bottom right, bottom middle, top middle.
  static constexpr double POCKET_POS[6][2] = {
      {-404, -205}, {404, -205}, {-404, 205}, {404, 205}, {0, 215}, {0, -215},
  };
  static constexpr double WIDTH = POCKET_POS[1][0] - POCKET_POS[0][0];
  static constexpr double HEIGHT = POCKET_POS[2][1] - POCKET_POS[0][1];

  // The cushion outline, a closed polygon running clockwise (x right, y up):
  // the playing area lies to the right of every edge k -> k + 1. The small
  // asymmetries (412 against 413, 198 against 197) are the table's own.
  static constexpr double TABLE_POINTS[28][2] = {
      {-371, -198}, {-412, -226}, {-426, -212}, {-397, -172}, {-397, 172}, {-426, 212}, {-413, 226},
      {-371, 198},  {-27, 197},   {-14, 211},   {-11, 231},   {11, 231},   {14, 211},   {27, 197},
      {371, 198},   {413, 226},   {426, 212},   {397, 172},   {397, -172}, {426, -212}, {412, -226},
      {371, -198},  {27, -197},   {14, -211},   {11, -231},   {-11, -231}, {-14, -211}, {-27, -197},
  };

  // The step length scripts use; the engine takes it as an argument.
  static constexpr double TIME = 0.015;
  static constexpr double START_VELOCITY = 15.0;
  static constexpr int SNOOKER_BALL_START_POS[7][2] = {
      {-233, 84}, {-233, -84}, {-233, 0}, {0, 0}, {198, 0}, {325, 0}, {218, 0},
  };
  static const std::shared_ptr<Number2D> WHITE_POS;
};

}  // namespace Billiards
