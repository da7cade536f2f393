/*
 * Converts points between an element's local space and screen pixels, going through world space
 * and the nearest enabled canvas. The corner and containment queries build on those two
 * conversions and fail with them. The canvas is looked up on each conversion, so a change of
 * parent or of an enabled flag takes effect at once.
 */
#include "engine/ui/rect_transform.h"

#include <cmath>

#include "engine/game_object.h"
#include "engine/ui/canvas.h"

namespace engine {
namespace {

bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

std::shared_ptr<RectTransform> RectTransform::Of(GameObject* object) {
  if (IsNull(object)) return nullptr;
  if (auto existing = object->GetComponent<RectTransform>()) return existing;
  return object->AddComponent<RectTransform>();
}

std::shared_ptr<Canvas> RectTransform::canvas() const {
  // The walk starts at the object itself, so its own canvas counts. Disabled canvases are passed
  // over and the search goes on upwards.
  for (Transform* t = transform().get(); t; t = t->parentPtr()) {
    GameObject* go = t->gameObjectPtr();
    if (!go) continue;
    for (auto& canvas : go->GetComponents<Canvas>())
      if (canvas->enabled()) return canvas;
  }
  return nullptr;
}

bool RectTransform::LocalToScreen(const Vector3& local, Vector2& screen) const {
  auto c = canvas();
  auto t = transform();
  if (!c || !t) return false;
  const Vector3 on_canvas = c->transform()->InverseTransformPoint(t->TransformPoint(local));
  screen = {on_canvas.x * c->scaleFactor(), on_canvas.y * c->scaleFactor()};
  return Finite(screen);
}

bool RectTransform::ScreenToLocal(Vector2 screen, Vector2& local) const {
  auto c = canvas();
  auto t = transform();
  if (!c || !t) return false;
  // SetScaleFactor keeps the factor above zero, so this division is defined. At factor 2, screen x
  // 300 is canvas x 150.
  const Vector3 on_canvas{screen.x / c->scaleFactor(), screen.y / c->scaleFactor(), 0.0f};
  const Vector3 p = t->InverseTransformPoint(c->transform()->TransformPoint(on_canvas));
  local = {p.x, p.y};
  return Finite(local);
}

bool RectTransform::GetScreenCorners(std::array<Vector2, 4>& corners) const {
  const Rect r = rect();
  // The chain stops at the first corner that fails, leaving the later ones unwritten.
  return LocalToScreen({r.xMin(), r.yMin(), 0.0f}, corners[0]) &&
         LocalToScreen({r.xMin(), r.yMax(), 0.0f}, corners[1]) &&
         LocalToScreen({r.xMax(), r.yMax(), 0.0f}, corners[2]) && LocalToScreen({r.xMax(), r.yMin(), 0.0f}, corners[3]);
}

bool RectTransform::ContainsScreenPoint(Vector2 screen) const {
  Vector2 local;
  if (!ScreenToLocal(screen, local)) return false;
  const Rect r = rect();
  return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

}  // namespace engine
