#pragma once
// The table a shot is played on: its cushion points and pocket points, and the
// balls, created by InitBalls. Ball i sits at index i of AllBallArr.
//
// The class-wide view settings tie the table to the engine's 2D scene: scene
// units per table unit, the four images ball views are built from, the scene
// object ball views hang under, and the depths of the view's layers. Scripts
// set them before they create balls; one set serves every table.

#include <memory>

#include "billiards/BallLists.h"
#include "billiards/LogicalBall.h"

namespace engine {
class GameObject;
class Texture2D;
}  // namespace engine

namespace Billiards {

class TableData {
 public:
  // Builds Vertexs and PocketPoints from the configuration; creates no balls.
  TableData();

  // Replaces both ball lists with BALL_COUNT new balls (ball i: number i,
  // type min(i, 14)); GuideBall becomes ball 0. Balls of the previous lists
  // are left as they are. Throws std::out_of_range when BALL_COUNT is 0.
  void InitBalls();

  const std::shared_ptr<LogicalBallList>& AllBallArr() const { return _allBallArr; }
  const std::shared_ptr<LogicalBallList>& BallArrExceptWhite() const { return _ballArrExceptWhite; }
  const std::shared_ptr<LogicalBall>& GuideBall() const { return _guideBall; }
  const std::shared_ptr<Number2DList>& Vertexs() const { return _vertexs; }
  const std::shared_ptr<Number2DList>& PocketPoints() const { return _pocketPoints; }

  // Scene units per table unit.
  static double ScaleX;
  static double ScaleY;
  // Pattern mask: blue is the colour's coverage on a solid ball, green on a striped one.
  static std::shared_ptr<engine::Texture2D> BallData_BallMaskTextureClass;
  // Square glyph cells stacked from the top, cell k - 1 holding number k; blue is the ink.
  static std::shared_ptr<engine::Texture2D> BallData_ballNumberClass;
  static std::shared_ptr<engine::Texture2D> HighlightClass;
  static std::shared_ptr<engine::Texture2D> ShadowBitmapClass;
  // Parent of every ball view; without one the views are roots of the scene.
  static std::shared_ptr<engine::GameObject> BallLayer;
  static float Ball_Layer;
  static float Cue_Layer;
  static float Shadow_Layer;
  static float Hight_Light_Layer;
  static float Aim_Layer;

  // (x / ScaleX, y / ScaleY), each argument widened to double first. Unset
  // scales give infinities or NaN.
  static std::shared_ptr<Number2D> ScreenToLogic(float x, float y);
  static std::shared_ptr<Number2D> LogicToScreen(double x, double y);

 private:
  // A ball gets a view when the pattern mask is set; without it (orv-sim,
  // the simulation's tests) balls stay headless and simulate the same.
  void CreateBallView(const std::shared_ptr<LogicalBall>& ball);

  std::shared_ptr<LogicalBallList> _allBallArr;
  std::shared_ptr<LogicalBallList> _ballArrExceptWhite;
  std::shared_ptr<LogicalBall> _guideBall;
  std::shared_ptr<Number2DList> _vertexs;
  std::shared_ptr<Number2DList> _pocketPoints;
};

}  // namespace Billiards
