/*
 * Renders a frame on the CPU. RenderInto fills a buffer with the background colour, has DrawSprite
 * blend the renderers from DrawOrder over it one by one, paints the UI on top and uploads the
 * result. DrawSprite works backwards: for each output pixel in the sprite's bounding box it
 * inverts the object's transform to find the texel, so rotation and enlargement leave no holes.
 * One View, built per frame, supplies the mapping between pixels and scene units.
 */
#include "engine/sprite_compositor.h"

#include <algorithm>
#include <cmath>

#include "engine/detail/pixel_blend.h"
#include "engine/detail/runtime.h"
#include "engine/game_object.h"
#include "engine/ui/ui_compositor.h"

namespace engine {
namespace {

using detail::BlendOver;
using detail::Tint;

// Maps between output pixels and the scene, with row 0 at the bottom. An index stands for its
// pixel's centre, hence the 0.5: with width 4, centre 0 and 1 pixel per unit, the columns lie at
// -1.5, -0.5, 0.5 and 1.5, and PixelX(-1.5) gives 0 back.
struct View {
  double center_x;
  double center_y;
  double pixels_per_unit;  // output pixels per scene unit
  int width;
  int height;

  std::vector<double> world_x;  // WorldX of every column, computed once a frame

  double WorldX(int px) const { return center_x + (px + 0.5 - width / 2.0) / pixels_per_unit; }
  double WorldY(int py) const { return center_y + (py + 0.5 - height / 2.0) / pixels_per_unit; }
  double PixelX(double wx) const { return (wx - center_x) * pixels_per_unit + width / 2.0 - 0.5; }
  double PixelY(double wy) const { return (wy - center_y) * pixels_per_unit + height / 2.0 - 0.5; }
};

void DrawSprite(SpriteRenderer& renderer, const View& view, std::vector<Color32>& out) {
  const Sprite& sprite = *renderer.sprite();
  const Texture2D& texture = *sprite.texture();
  const Transform& transform = *renderer.transform();

  // The object's plane as seen along z: origin and the images of the local x and y axes.
  const Vector3 origin = transform.TransformPoint(Vector3::zero());
  // Subtracting the origin leaves the linear part of the transform: scene offset x = a·lx + b·ly
  // and y = c·lx + d·ly.
  const Vector3 axis_x = transform.TransformPoint(Vector3::right()) - origin;
  const Vector3 axis_y = transform.TransformPoint(Vector3::up()) - origin;
  const double a = axis_x.x, b = axis_y.x, c = axis_x.y, d = axis_y.y;
  const double det = a * d - b * c;
  // A sprite scaled to nothing or seen edge-on covers no area, and the inverse below would divide
  // by zero.
  if (std::fabs(det) < 1e-12) return;

  const Rect rect = sprite.rect();
  const int rect_x = static_cast<int>(std::floor(rect.x));
  const int rect_y = static_cast<int>(std::floor(rect.y));
  // A rect narrower than one texel still gets one, so there is a texel to sample.
  const int rect_w = std::max(1, static_cast<int>(std::floor(rect.width)));
  const int rect_h = std::max(1, static_cast<int>(std::floor(rect.height)));
  const double ppu = sprite.pixelsPerUnit();
  const Vector2 pivot = sprite.pivot();

  // Bounding box of the quad in output pixels.
  const double lx0 = -pivot.x / ppu, lx1 = (rect.width - pivot.x) / ppu;
  const double ly0 = -pivot.y / ppu, ly1 = (rect.height - pivot.y) / ppu;
  double min_x = 1e300, max_x = -1e300, min_y = 1e300, max_y = -1e300;
  // Both signs of each corner are used, so the box covers the sprite under any flip. The surplus
  // pixels are rejected by the range test when sampling.
  for (double lx : {lx0, lx1, -lx0, -lx1}) {
    for (double ly : {ly0, ly1, -ly0, -ly1}) {
      const double px = view.PixelX(origin.x + a * lx + b * ly);
      const double py = view.PixelY(origin.y + c * lx + d * ly);
      min_x = std::min(min_x, px), max_x = std::max(max_x, px);
      min_y = std::min(min_y, py), max_y = std::max(max_y, py);
    }
  }
  // One pixel of margin absorbs rounding, and the clamp keeps writes inside the image. The end
  // values are inclusive.
  const int x_begin = std::max(0, static_cast<int>(std::floor(min_x)) - 1);
  const int x_end = std::min(view.width - 1, static_cast<int>(std::ceil(max_x)) + 1);
  const int y_begin = std::max(0, static_cast<int>(std::floor(min_y)) - 1);
  const int y_end = std::min(view.height - 1, static_cast<int>(std::ceil(max_y)) + 1);
  if (x_begin > x_end || y_begin > y_end) return;

  // The texels to sample: the sprite's rect of the uploaded pixels, or a copy
  // run through the shader's program when it has one.
  const std::vector<Color32>& uploaded = texture.uploadedPixels();
  // Points at the rect's bottom-left texel; stride then steps by whole texture rows.
  const Color32* texels = &uploaded[static_cast<std::size_t>(rect_y) * texture.width() + rect_x];
  std::size_t stride = static_cast<std::size_t>(texture.width());
  std::vector<Color32> programmed;
  const auto& material = renderer.sharedMaterial();
  if (material && material->shader() && material->shader()->spriteProgram()) {
    // The program gets a tightly packed copy, so the texture's own pixels stay unchanged and the
    // stride becomes the rect's width.
    programmed.resize(static_cast<std::size_t>(rect_w) * rect_h);
    for (int j = 0; j < rect_h; ++j)
      for (int i = 0; i < rect_w; ++i) programmed[static_cast<std::size_t>(j) * rect_w + i] = texels[j * stride + i];
    material->shader()->spriteProgram()(*material, renderer, programmed, rect_w, rect_h);
    texels = programmed.data();
    stride = static_cast<std::size_t>(rect_w);
  }

  const Color32 tint = Color32::FromColor(renderer.color());
  const bool plain = tint == Color32(255, 255, 255, 255);
  const double flip_x = renderer.flipX() ? -1.0 : 1.0;
  const double flip_y = renderer.flipY() ? -1.0 : 1.0;

  // Each row maps its pixels to texel coordinates in a loop of plain
  // arithmetic first (the compiler runs it several pixels at a time, with
  // the same rounding), then samples them.
  const std::size_t span = static_cast<std::size_t>(x_end - x_begin + 1);
  std::vector<double> row_tx(span), row_ty(span);
  const double* world_x = view.world_x.data() + x_begin;
  const double rect_width = rect.width, rect_height = rect.height;
  for (int py = y_begin; py <= y_end; ++py) {
    const double dy = view.WorldY(py) - origin.y;
    for (std::size_t k = 0; k < span; ++k) {
      const double dx = world_x[k] - origin.x;
      // Applies the inverse matrix. At scale 2 without rotation, a = d = 2 and det = 4, so dx 0.5
      // gives lx 0.25; with the pivot at pixel 50 and 100 pixels per unit, tx is 75. A flip
      // negates the local coordinate, which mirrors the sprite about its pivot.
      const double lx = flip_x * (d * dx - b * dy) / det;
      const double ly = flip_y * (a * dy - c * dx) / det;
      row_tx[k] = pivot.x + lx * ppu;
      row_ty[k] = pivot.y + ly * ppu;
    }
    for (int px = x_begin; px <= x_end; ++px) {
      const double tx = row_tx[static_cast<std::size_t>(px - x_begin)];
      const double ty = row_ty[static_cast<std::size_t>(px - x_begin)];
      // Tested before the casts below, because truncation would turn -0.5 into column 0.
      if (tx < 0.0 || ty < 0.0 || tx >= rect_width || ty >= rect_height) continue;
      // The clamp matters for fractional rects: a width of 10.5 has 10 whole columns, so tx 10.2
      // samples column 9.
      const int i = std::min(rect_w - 1, static_cast<int>(tx));
      const int j = std::min(rect_h - 1, static_cast<int>(ty));
      Color32 texel = texels[static_cast<std::size_t>(j) * stride + i];
      if (!plain) texel = Tint(texel, tint);
      BlendOver(out[static_cast<std::size_t>(py) * view.width + px], texel);
    }
  }
}

}  // namespace

std::vector<std::shared_ptr<SpriteRenderer>> SpriteCompositor::DrawOrder() {
  struct Item {
    std::shared_ptr<SpriteRenderer> renderer;
    int order;
    float z;
    std::uint64_t id;
  };
  std::vector<Item> items;
  for (const auto& [id, go] : detail::runtime().objects) {
    if (!go->activeInHierarchy()) continue;
    for (auto& r : go->GetComponents<SpriteRenderer>()) {
      // DrawSprite dereferences the sprite and its texture without checks, so renderers lacking
      // either must be dropped here.
      if (!r->enabled() || IsNull(r->sprite()) || IsNull(r->sprite()->texture())) continue;
      items.push_back({r, r->sortingOrder(), go->transform()->position().z, r->GetInstanceID()});
    }
  }
  // The instance id settles ties, so sprites of equal order and depth keep their order from frame
  // to frame although std::sort is not stable.
  std::sort(items.begin(), items.end(), [](const Item& x, const Item& y) {
    if (x.order != y.order) return x.order < y.order;
    if (x.z != y.z) return x.z > y.z;
    return x.id < y.id;
  });
  std::vector<std::shared_ptr<SpriteRenderer>> out;
  out.reserve(items.size());
  for (auto& item : items) out.push_back(std::move(item.renderer));
  return out;
}

void SpriteCompositor::RenderInto(const Camera& camera, Texture2D& target) {
  std::vector<Color32> pixels(static_cast<std::size_t>(target.width()) * target.height(),
                              Color32::FromColor(camera.backgroundColor()));
  auto camera_transform = camera.transform();
  // The size is a divisor in the scale below. When it is not positive, the frame holds just the
  // background and the UI.
  if (camera_transform && camera.orthographicSize() > 0.0f) {
    const Vector3 position = camera_transform->position();
    // The scale comes from the height alone: 500 pixels at orthographicSize 5 show 10 units, so 50
    // pixels per unit.
    View view{position.x,     position.y,      target.height() / (2.0 * camera.orthographicSize()),
              target.width(), target.height(), {}};
    view.world_x.resize(static_cast<std::size_t>(target.width()));
    // Must be filled before DrawSprite runs, which indexes this table by output column.
    for (int px = 0; px < target.width(); ++px) view.world_x[static_cast<std::size_t>(px)] = view.WorldX(px);
    for (const auto& renderer : DrawOrder()) DrawSprite(*renderer, view, pixels);
  }
  UICompositor::Paint(pixels, target.width(), target.height());
  target.SetPixels32(pixels);
  target.Apply(false);
}

std::shared_ptr<Texture2D> SpriteCompositor::Render(const Camera& camera, int width, int height) {
  auto target = std::make_shared<Texture2D>(width, height);
  target->SetName("Frame");
  RenderInto(camera, *target);
  return target;
}

}  // namespace engine
