// TableData's class-wide view settings and its screen/table transforms.
#include "billiards/Number2D.h"
#include "billiards/TableData.h"
#include "engine/game_object.h"
#include "engine/texture2d.h"

namespace Billiards {

// Screen units per table unit on each axis. Both start at zero and ScreenToLogic divides by them,
// so they must be set to nonzero values before it is called.
double TableData::ScaleX = 0.0;
double TableData::ScaleY = 0.0;
std::shared_ptr<engine::Texture2D> TableData::BallData_BallMaskTextureClass;
std::shared_ptr<engine::Texture2D> TableData::BallData_ballNumberClass;
std::shared_ptr<engine::Texture2D> TableData::HighlightClass;
std::shared_ptr<engine::Texture2D> TableData::ShadowBitmapClass;
std::shared_ptr<engine::GameObject> TableData::BallLayer;
// These depths decide stacking: the more negative layer lies on top, so the shadow (-0.2) is under
// the ball (-0.5) and the highlight (-0.9) over it.
float TableData::Ball_Layer = -0.5f;
float TableData::Cue_Layer = -1.0f;
float TableData::Shadow_Layer = -0.2f;
float TableData::Hight_Light_Layer = -0.9f;
float TableData::Aim_Layer = -1.0f;

// Inverse of LogicToScreen: with ScaleX at 40, a screen x of 100 becomes 2.5.
std::shared_ptr<Number2D> TableData::ScreenToLogic(float x, float y) {
  return std::make_shared<Number2D>(static_cast<double>(x) / ScaleX, static_cast<double>(y) / ScaleY);
}

std::shared_ptr<Number2D> TableData::LogicToScreen(double x, double y) {
  return std::make_shared<Number2D>(ScaleX * x, ScaleY * y);
}

}  // namespace Billiards
