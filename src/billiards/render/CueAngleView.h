#pragma once
// The disc that shows the cue ball's face: pressing or dragging on it moves
// the marker (Cross, a child of the disc) to the pointer, as long as the
// pointer is strictly inside the disc; elsewhere the marker stays where it
// was. The marker's local position is the view's only output, read by the
// game's scripts when they aim. The radius is half the width of the disc's
// rendered bounds in world units and is compared with the pointer's local
// coordinates, so the disc is meant to have unit scale.

#include <memory>

#include "engine/behaviour.h"
#include "engine/event_system.h"
#include "engine/game_object.h"
#include "engine/vector2.h"

namespace Billiards {

class CueAngleView final : public engine::Behaviour, public engine::IPointerDownHandler, public engine::IDragHandler {
  ENGINE_OBJECT_TYPE(CueAngleView, engine::Behaviour, "Billiards.CueAngleView")

 public:
  CueAngleView() = default;

  std::shared_ptr<engine::GameObject> Cross;
  float _radius = 0.0f;
  float _radiusX2 = 0.0f;

  void OnPointerDown(engine::PointerEventData& eventData) override;
  void OnDrag(engine::PointerEventData& eventData) override;

 protected:
  void Start() override;

 private:
  void MoveCross(engine::Vector2 screenPosition);
};

}  // namespace Billiards
