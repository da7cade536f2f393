/*
 * Paints a billiard ball as a shaded sphere in software and keeps its three sprites at the ball's
 * position. The constructor creates the sprites, takes the source pixels from BallData and derives
 * the radius and edge constants that the painter reads later. After that, RenderBall(logic) moves
 * the sprites, paints from _ballData into _ballRender and hands that buffer to the texture through
 * Upload. Radius and texture size are fixed at construction, so a later change to the ball's
 * radius does not alter the picture.
 */
#include "billiards/render/VisualBall.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "billiards/LogicalBall.h"
#include "billiards/Matrix3D.h"
#include "billiards/TableData.h"
#include "billiards/render/BallData.h"
#include "billiards/render/BallPainting.h"
#include "engine/game_object.h"
#include "engine/sprite.h"
#include "engine/sprite_renderer.h"
#include "engine/texture2d.h"

namespace Billiards {
namespace {

// A scene object under the ball layer with a sprite component, showing the
// whole image (when there is one) with its pivot at the centre.
std::shared_ptr<engine::GameObject> MakeView(const std::string& name, const std::shared_ptr<engine::Texture2D>& image) {
  auto object = engine::GameObject::Create(name);
  // The views keep their local values, so they take the layer's scale.
  if (!engine::IsNull(TableData::BallLayer)) object->transform()->SetParent(TableData::BallLayer->transform(), false);
  auto renderer = object->AddComponent<engine::SpriteRenderer>();
  // Without an image the renderer is left with no sprite. The constructor relies on this for the
  // ball itself, whose sprite is set once texture2D exists.
  if (image)
    renderer->SetSprite(engine::Sprite::Create(
        image, {0.0f, 0.0f, static_cast<float>(image->width()), static_cast<float>(image->height())}, {0.5f, 0.5f}));
  return object;
}

}  // namespace

VisualBall::VisualBall(const std::shared_ptr<LogicalBall>& logic) : logicalBall(logic) {
  if (!logic) throw std::invalid_argument("VisualBall: no ball");
  if (!TableData::BallData_BallMaskTextureClass)
    throw std::invalid_argument("VisualBall: TableData.BallData_BallMaskTextureClass is not set");
  const std::string number = std::to_string(logic->number);
  view = MakeView("ball" + number, nullptr);
  shadowView = MakeView("ballShadow" + number, TableData::ShadowBitmapClass);
  shadowView->transform()->SetLocalScale({1.4f, 1.4f, 1.4f});
  hightLightView = MakeView("ballHightLight" + number, TableData::HighlightClass);
  _ballData = std::make_shared<PixelArray>(BallData::GetBallData(logic->type));

  const double r = logic->radius;
  // One pixel more than the diameter, so that a whole radius has a centre pixel: radius 10 gives
  // 21 pixels, with the centre at index 10.
  const double side = std::ceil(2.0 * r + 1.0);
  // Written as a negated range so that a NaN radius is refused too, and done before the cast to
  // int, which is undefined for values that do not fit.
  if (!(side >= 1.0 && side <= engine::Texture2D::kMaxSize))
    throw std::invalid_argument("VisualBall: no ball texture for radius " + std::to_string(r));
  const int S = static_cast<int>(side);
  texture2D = std::make_shared<engine::Texture2D>(S, S, engine::TextureFormat::RGBA32, false);
  texture2D->SetName("ball" + number);
  _sourceWidth = TableData::BallData_BallMaskTextureClass->width();
  _sourceHeight = TableData::BallData_BallMaskTextureClass->height();
  view->GetComponent<engine::SpriteRenderer>()->SetSprite(
      engine::Sprite::Create(texture2D, {0.0f, 0.0f, static_cast<float>(S), static_cast<float>(S)}, {0.5f, 0.5f}));

  // Taking the buffer from the texture gives it the pixel count that RenderBall checks for.
  _ballRender = std::make_shared<PixelArray>(texture2D->GetPixels32());
  _radius = r;
  // The outermost pixel of the radius fades out. Working in squared distances avoids a square root
  // per pixel: for radius 10 the fade runs from 81 to 100, and _alphaParent is 256 / 19, about
  // 13.47 per unit.
  const double inner = r - 1.0;
  _alphaValue = inner * inner;
  _alphaParent = 256.0 / (r * r - _alphaValue);
  _radiusX2 = r * r;

  RenderBall(*_ballData, *_ballRender, *logic->rotation, 0.0, 0.0);
  Upload();
}

void VisualBall::RenderBall(const LogicalBall& logic) {
  const auto place = [&](const std::shared_ptr<engine::GameObject>& object, float depth) {
    // A sprite that is null is skipped, while the others are still placed and the texture is still
    // repainted.
    if (engine::IsNull(object)) return;
    object->transform()->SetLocalPosition({static_cast<float>(logic.position->x * TableData::ScaleX),
                                           static_cast<float>(logic.position->y * TableData::ScaleY), depth});
  };
  place(view, TableData::Ball_Layer);
  place(shadowView, TableData::Shadow_Layer);
  place(hightLightView, TableData::Hight_Light_Layer);
  RenderBall(*_ballData, *_ballRender, *logic.rotation, 0.0, 0.0);
  Upload();
}

void VisualBall::Upload() {
  texture2D->SetPixels32(*_ballRender);
  texture2D->Apply(false);
}

// Works backwards from the target: each pixel inside the circle is taken as a point on the front
// half of a unit sphere, turned by the rotation, and the source is read where the turned point
// lands.
void VisualBall::RenderBall(const PixelArray& ballSource, PixelArray& ballTarget, const Matrix3D& rotation,
                            double xOffset, double yOffset) const {
  const int columns = texture2D->width();
  const int rows = texture2D->height();
  const int W = _sourceWidth;
  const int H = _sourceHeight;
  // Both sizes are checked before painting because the loops index the buffers without bounds
  // checks.
  if (ballTarget.size() != static_cast<std::size_t>(columns) * rows)
    throw std::out_of_range("VisualBall.RenderBall: the target holds " + std::to_string(ballTarget.size()) +
                            " pixels, the texture " + std::to_string(columns * rows));
  if (ballSource.size() != static_cast<std::size_t>(W) * H)
    throw std::out_of_range("VisualBall.RenderBall: the source holds " + std::to_string(ballSource.size()) +
                            " pixels, the mask " + std::to_string(W * H));
  const double r = _radius;
  const double n11 = rotation.n11, n12 = rotation.n12, n13 = rotation.n13;
  const double n21 = rotation.n21, n22 = rotation.n22, n23 = rotation.n23;
  // When n33 is negative the horizontal lookup is mirrored; zero counts as positive. The third
  // coordinate of the turned point is not computed, so a point and its opposite in depth read the
  // same source pixel.
  const double sigma = rotation.n33 < 0.0 ? -1.0 : 1.0;
  const double hw = static_cast<double>(W / 2);
  const double hh = static_cast<double>(H / 2);

  for (int i = 0; i < rows; ++i) {
    const double gy = (static_cast<double>(i) - r) + yOffset;
    // Rows are counted from the top here but stored bottom row first, hence the reversed index. In
    // a 21-pixel texture, i = 0 writes the last row, starting at offset 420. The source is read
    // with the same reversal.
    engine::Color32* out = ballTarget.data() + static_cast<std::size_t>(rows - 1 - i) * columns;
    for (int j = 0; j < columns; ++j) {
      const double gx = (static_cast<double>(j) - r) + xOffset;
      const double l = gx * gx + gy * gy;
      // The rim itself counts as outside. This also keeps the depth's square-root argument from
      // being clearly negative when the offsets are zero.
      if (l >= _radiusX2) {
        out[j] = {0, 0, 0, 0};
        continue;
      }
      const double g = gx / r;
      const double h = gy / r;
      const double z = painting::Depth((1.0 - g * g) - h * h);
      const double u = (g * n11 + h * n12) + z * n13;
      const double v = (g * n21 + h * n22) + z * n23;
      // Maps -1..1 onto the image. For a width of 64, u = 0 reads column 32, and u = 1 gives 64,
      // which is clamped to 63.
      const int column = painting::TruncToIndex((sigma * u) * hw + hw, W - 1);
      const int row = painting::TruncToIndex(v * hh + hh, H - 1);
      const engine::Color32 source = ballSource[static_cast<std::size_t>(H - 1 - row) * W + column];
      // Light falls off with depth: the centre (z = 1) gets 255 and the rim (z = 0) gets 64, so a
      // channel of 200 becomes 199 or 50 after the shift. As k stays within 255, the products fit
      // a byte again.
      const int k = static_cast<int>(z * 191.0) + 64;
      // The inner limit is tested separately because the formula yields 256 there, whose low byte
      // is 0. For radius 10, l = 90 gives about 134.7, stored as 134.
      const std::uint8_t alpha =
          l <= _alphaValue ? 255 : painting::LowByteOfTrunc(256.0 - (l - _alphaValue) * _alphaParent);
      out[j] = {static_cast<std::uint8_t>((source.r * k) >> 8), static_cast<std::uint8_t>((source.g * k) >> 8),
                static_cast<std::uint8_t>((source.b * k) >> 8), alpha};
    }
  }
}

}  // namespace Billiards
