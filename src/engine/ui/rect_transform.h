#pragma once
// The rectangle of a UI element, in its object's local space: sizeDelta
// wide and high, placed so that the pivot (0..1 of each side from the
// bottom-left corner) sits at the object's origin. The object's Transform
// places it in its parent and, through the parents, on its Canvas, whose
// units are screen pixels from the screen's bottom-left corner (times the
// canvas's scale factor). A horizontal local scale below 1 with the pivot
// on the left edge shortens the element towards that edge: a fill bar.

#include <array>
#include <memory>

#include "engine/component.h"
#include "engine/rect.h"
#include "engine/vector2.h"
#include "engine/vector3.h"

namespace engine {

class Canvas;
class GameObject;

class RectTransform final : public Component {
  ENGINE_OBJECT_TYPE(RectTransform, Component, "Engine.RectTransform")

 public:
  RectTransform() = default;

  // The object's RectTransform, added when it has none. Null for a null or destroyed object.
  static std::shared_ptr<RectTransform> Of(GameObject* object);

  const Vector2& sizeDelta() const { return size_; }
  void SetSizeDelta(const Vector2& size) { size_ = size; }
  const Vector2& pivot() const { return pivot_; }
  void SetPivot(const Vector2& pivot) { pivot_ = pivot; }
  // The rectangle in local units around the object's origin.
  Rect rect() const { return {-pivot_.x * size_.x, -pivot_.y * size_.y, size_.x, size_.y}; }

  // The nearest enabled canvas at or above this object; null when there is none.
  std::shared_ptr<Canvas> canvas() const;
  // A local point in screen pixels, and a screen point in local units (false
  // when the element has no canvas or its transform cannot be inverted).
  bool LocalToScreen(const Vector3& local, Vector2& screen) const;
  bool ScreenToLocal(Vector2 screen, Vector2& local) const;
  // The rectangle's corners on the screen: bottom-left, top-left, top-right,
  // bottom-right. False without a canvas.
  bool GetScreenCorners(std::array<Vector2, 4>& corners) const;
  // The screen point is inside the rectangle (edges included).
  bool ContainsScreenPoint(Vector2 screen) const;

 private:
  Vector2 size_{100.0f, 100.0f};
  Vector2 pivot_{0.5f, 0.5f};
};

}  // namespace engine
