/*
 * Keeps a value in its range and mirrors it on the fill and handle objects. Pointer input becomes
 * a share of the rectangle's width, then a value, and reaches SetValue like any change made by
 * code. SetValue moves the visuals before it raises the event, so listeners see both in step.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/rect_transform.h"

namespace engine {

void Slider::SetMinValue(float v) {
  if (std::isnan(v)) return;
  min_ = v;
  // SetValue returns early if the value still fits, but its share of the new range may differ,
  // hence the separate Refresh. Value 5 in 0..10 is at 0.5; with the maximum at 20 it is at 0.25.
  SetValue(value_);
  Refresh();
}

void Slider::SetMaxValue(float v) {
  if (std::isnan(v)) return;
  max_ = v;
  SetValue(value_);
  Refresh();
}

void Slider::SetWholeNumbers(bool on) {
  whole_numbers_ = on;
  SetValue(value_);
}

void Slider::SetValue(float v) {
  if (std::isnan(v)) return;
  // The bounds may be set in either order, and std::clamp needs the lower one first.
  const float lo = std::min(min_, max_), hi = std::max(min_, max_);
  v = std::clamp(v, lo, hi);
  if (whole_numbers_) v = std::round(v);
  if (v == value_) return;
  value_ = v;
  Refresh();
  on_value_changed_->Invoke(value_);
}

float Slider::normalizedValue() const {
  // An empty range would divide by zero.
  if (max_ == min_) return 0.0f;
  return std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float t) {
  if (std::isnan(t)) return;
  SetValue(min_ + (max_ - min_) * std::clamp(t, 0.0f, 1.0f));
}

void Slider::SetFillRect(const std::shared_ptr<GameObject>& fill) {
  fill_ = fill;
  Refresh();
}

void Slider::SetHandleRect(const std::shared_ptr<GameObject>& handle) {
  handle_ = handle;
  Refresh();
}

void Slider::Refresh() {
  const float t = normalizedValue();
  if (auto fill = fill_.lock(); !IsNull(fill)) {
    Vector3 scale = fill->transform()->localScale();
    scale.x = t;
    fill->transform()->SetLocalScale(scale);
  }
  auto handle = handle_.lock();
  auto self = gameObjectPtr();
  if (IsNull(handle) || !self) return;
  // The handle moves along the slider's rectangle, in the slider's local space.
  const Rect area = RectTransform::Of(self)->rect();
  // Going through local space replaces only the handle's position along the slider; its offset
  // across it is kept.
  Vector3 at = transform()->InverseTransformPoint(handle->transform()->position());
  at.x = area.xMin() + t * area.width;
  handle->transform()->SetPosition(transform()->TransformPoint(at));
}

void Slider::SetFromPointer(Vector2 screen) {
  if (!interactable_) return;
  auto rt = RectTransform::Of(gameObjectPtr());
  Vector2 local;
  if (!rt || !rt->ScreenToLocal(screen, local)) return;
  const Rect area = rt->rect();
  if (area.width <= 0.0f) return;
  // With a width of 100 and a centred pivot, local x 25 gives (25 + 50) / 100, or 0.75.
  SetNormalizedValue((local.x - area.xMin()) / area.width);
}

void Slider::OnPointerDown(PointerEventData& event) { SetFromPointer(event.position); }
void Slider::OnDrag(PointerEventData& event) { SetFromPointer(event.position); }

}  // namespace engine
