#pragma once
// The view of one ball: three sprites stacked at its position (the shadow
// below, the ball, the highlight above) and the ball sprite's texture, which
// is repainted from the ball's orientation so its stripe and number turn as
// it rolls.

#include <memory>
#include <vector>

#include "engine/color32.h"

namespace engine {
class GameObject;
class Texture2D;
}  // namespace engine

namespace Billiards {

class LogicalBall;
class Matrix3D;

using PixelArray = std::vector<engine::Color32>;

class VisualBall {
 public:
  // Builds the three views under TableData's BallLayer and the ball's images
  // from TableData's view settings, and paints the ball once. Throws
  // std::invalid_argument when the mask or (for a numbered ball) the glyph
  // strip is not set.
  explicit VisualBall(const std::shared_ptr<LogicalBall>& logic);

  // Places the three sprites at the ball's position, repaints the ball from
  // its rotation and uploads it.
  void RenderBall(const LogicalBall& logic);
  // Paints ballTarget (the texture's size) from ballSource (the mask's size).
  // Reads of the source are clamped to its last column and row: an exact
  // quarter turn looks up one past the end. A depth whose square-root
  // argument rounds below zero (fractional offsets) counts as zero.
  void RenderBall(const PixelArray& ballSource, PixelArray& ballTarget, const Matrix3D& rotation, double xOffset,
                  double yOffset) const;

  // Not owning: the ball owns its view.
  std::weak_ptr<LogicalBall> logicalBall;
  std::shared_ptr<engine::GameObject> view;
  std::shared_ptr<engine::GameObject> shadowView;
  std::shared_ptr<engine::GameObject> hightLightView;
  std::shared_ptr<PixelArray> _ballData;
  std::shared_ptr<PixelArray> _ballRender;
  std::shared_ptr<engine::Texture2D> texture2D;
  int _sourceWidth = 0;
  int _sourceHeight = 0;
  double _alphaParent = 0.0;
  double _radiusX2 = 0.0;
  double _radius = 0.0;
  double _alphaValue = 0.0;

 private:
  void Upload();
};

}  // namespace Billiards
