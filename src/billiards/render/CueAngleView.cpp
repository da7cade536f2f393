/*
 * Moves a marker to the pressed or dragged point while that point lies within a circle. Start
 * measures the circle once from the renderer's bounds, so later size changes are not followed;
 * both pointer handlers then go through MoveCross.
 */
#include "billiards/render/CueAngleView.h"

#include "engine/camera.h"
#include "engine/renderer.h"

namespace Billiards {

void CueAngleView::Start() {
  auto renderer = GetComponent<engine::Renderer>();
  // Without a renderer the radius is 0, and the strict comparison in MoveCross then rejects every
  // point.
  _radius = renderer ? renderer->bounds().size().x / 2.0f : 0.0f;
  _radiusX2 = _radius * _radius;
}

void CueAngleView::OnPointerDown(engine::PointerEventData& eventData) { MoveCross(eventData.position); }

void CueAngleView::OnDrag(engine::PointerEventData& eventData) { MoveCross(eventData.position); }

void CueAngleView::MoveCross(engine::Vector2 screenPosition) {
  auto camera = engine::Camera::main();
  if (!camera || engine::IsNull(Cross)) return;
  const engine::Vector3 world = camera->ScreenToWorldPoint({screenPosition.x, screenPosition.y, 0.0f});
  const engine::Vector3 local = transform()->InverseTransformPoint(world);
  const float x = local.x, y = local.y;
  // Single precision, strictly inside: a point on the rim leaves the marker where it is.
  if (x * x + y * y < _radiusX2) {
    auto cross = Cross->transform();
    // Keeps the marker's own z, so only its position in the plane changes.
    cross->SetLocalPosition({x, y, cross->localPosition().z});
  }
}

}  // namespace Billiards
