#pragma once
// A UI control that runs its click handlers when the pointer is pressed and
// released on it. It needs something on its object (or below it) that takes
// the pointer, usually an Image; while held, its target graphic (the first
// Graphic on its object unless set) is darkened.

#include <memory>

#include "engine/behaviour.h"
#include "engine/event.h"
#include "engine/event_system.h"
#include "engine/ui/graphic.h"

namespace engine {

class ButtonClickedEvent : public Event<> {};

class Button final : public Behaviour,
                     public IPointerDownHandler,
                     public IPointerUpHandler,
                     public IPointerClickHandler {
  ENGINE_OBJECT_TYPE(Button, Behaviour, "Engine.Button")

 public:
  static constexpr Color kPressedTint{0.78f, 0.78f, 0.78f, 1.0f};

  Button() = default;

  // Handlers added here (by scripts or native code) run in the order added.
  const std::shared_ptr<ButtonClickedEvent>& onClick() const { return on_click_; }
  bool interactable() const { return interactable_; }
  void SetInteractable(bool on) { interactable_ = on; }
  std::shared_ptr<Graphic> targetGraphic() const;
  void SetTargetGraphic(std::shared_ptr<Graphic> graphic) { target_graphic_ = graphic; }

  // What a click does, for callers that press the button themselves.
  void Press();

  void OnPointerDown(PointerEventData& event) override;
  void OnPointerUp(PointerEventData& event) override;
  void OnPointerClick(PointerEventData& event) override;

 private:
  void ShowPressed(bool pressed);

  std::shared_ptr<ButtonClickedEvent> on_click_ = std::make_shared<ButtonClickedEvent>();
  bool interactable_ = true;
  std::weak_ptr<Graphic> target_graphic_;
};

}  // namespace engine
