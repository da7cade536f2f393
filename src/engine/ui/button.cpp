/*
 * Turns pointer events into a tint and a call of the click handlers.
 */
#include "engine/ui/button.h"

#include "engine/game_object.h"

namespace engine {

std::shared_ptr<Graphic> Button::targetGraphic() const {
  // The weak pointer does not keep the graphic alive; once it is gone, the object's own Graphic
  // serves.
  if (auto set = target_graphic_.lock(); !IsNull(set)) return set;
  return GetComponent<Graphic>();
}

void Button::Press() {
  if (interactable_ && isActiveAndEnabled()) on_click_->Invoke();
}

void Button::ShowPressed(bool pressed) {
  if (auto graphic = targetGraphic()) graphic->SetStateTint(pressed ? kPressedTint : Color::white());
}

void Button::OnPointerDown(PointerEventData&) {
  if (interactable_) ShowPressed(true);
}

// Not tied to interactable_, so a button disabled while held still loses its tint.
void Button::OnPointerUp(PointerEventData&) { ShowPressed(false); }

void Button::OnPointerClick(PointerEventData&) { Press(); }

}  // namespace engine
