#pragma once
// A UI control holding a value between minValue and maxValue, set by
// pressing or dragging along its rectangle (left is minValue) or by code.
// Its fill object, when set, is scaled horizontally to the value's share of
// the range (put its pivot on its left edge); its handle object, when set,
// is moved along the slider's width to the same share.

#include <memory>

#include "engine/behaviour.h"
#include "engine/event.h"
#include "engine/event_system.h"
#include "engine/game_object.h"

namespace engine {

class SliderEvent : public Event<float> {};

class Slider final : public Behaviour, public IPointerDownHandler, public IDragHandler {
  ENGINE_OBJECT_TYPE(Slider, Behaviour, "Engine.Slider")

 public:
  Slider() = default;

  float minValue() const { return min_; }
  void SetMinValue(float v);
  float maxValue() const { return max_; }
  void SetMaxValue(float v);
  bool wholeNumbers() const { return whole_numbers_; }
  void SetWholeNumbers(bool on);
  float value() const { return value_; }
  // Clamped into the range (and rounded with wholeNumbers); onValueChanged
  // runs when the value changes. Not-a-number is ignored.
  void SetValue(float v);
  // The value's share of the range, 0..1.
  float normalizedValue() const;
  void SetNormalizedValue(float t);
  bool interactable() const { return interactable_; }
  void SetInteractable(bool on) { interactable_ = on; }

  std::shared_ptr<GameObject> fillRect() const { return fill_.lock(); }
  void SetFillRect(const std::shared_ptr<GameObject>& fill);
  std::shared_ptr<GameObject> handleRect() const { return handle_.lock(); }
  void SetHandleRect(const std::shared_ptr<GameObject>& handle);

  const std::shared_ptr<SliderEvent>& onValueChanged() const { return on_value_changed_; }

  void OnPointerDown(PointerEventData& event) override;
  void OnDrag(PointerEventData& event) override;

 private:
  void SetFromPointer(Vector2 screen);
  void Refresh();

  float min_ = 0.0f;
  float max_ = 1.0f;
  float value_ = 0.0f;
  bool whole_numbers_ = false;
  bool interactable_ = true;
  std::weak_ptr<GameObject> fill_;
  std::weak_ptr<GameObject> handle_;
  std::shared_ptr<SliderEvent> on_value_changed_ = std::make_shared<SliderEvent>();
};

}  // namespace engine
