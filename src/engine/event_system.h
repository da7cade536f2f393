#pragma once
// Delivers pointer input to the object under the pointer.
//
// A press hit-tests the screen position front to back: first the UI (the
// canvases from the highest sorting order down, each one's graphics from the
// last drawn to the first, engine/ui/ui_compositor.h), then the main
// camera's sprites by their renderers' bounds, from the last drawn to the
// first. The first object hit takes the press: its nearest object (itself or
// a parent) with an IPointerDownHandler gets OnPointerDown, and its nearest
// one with an IDragHandler becomes the drag target. Every move while the
// pointer is held calls that target's OnDrag, wherever the pointer is. The
// release calls OnPointerUp on the pressed object, then OnPointerClick when
// the pointer is released over the object the press would click (the
// nearest IPointerClickHandler of what is hit then). Handlers are the
// enabled behaviours on active objects implementing the interfaces; every
// such behaviour on the chosen object is called, in the order added.

#include <memory>
#include <vector>

#include "engine/game_object.h"
#include "engine/vector2.h"

namespace engine {

struct PointerEventData {
  Vector2 position;       // screen pixels, now
  Vector2 delta;          // since the last event of this pointer
  Vector2 pressPosition;  // where the press began
  // What the hit test found at `position` (null over nothing), and the
  // object that took the press.
  std::shared_ptr<GameObject> pointerCurrentRaycast;
  std::shared_ptr<GameObject> pointerPress;
  bool dragging = false;  // the pointer has moved since the press
};

class IPointerDownHandler {
 public:
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData& event) = 0;
};
class IPointerUpHandler {
 public:
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData& event) = 0;
};
class IPointerClickHandler {
 public:
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData& event) = 0;
};
class IDragHandler {
 public:
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData& event) = 0;
};

class EventSystem {
 public:
  // Every object hit at the screen position, the front one first.
  static std::vector<std::shared_ptr<GameObject>> RaycastAll(Vector2 screen);
  // The front one, or null.
  static std::shared_ptr<GameObject> Raycast(Vector2 screen);
  // True while the pointer is held on an object that took the press.
  static bool IsPointerOverGameObject();

  // Handed the frame's pointer events by the input (engine/input.h).
  static void PointerDown(Vector2 screen);
  static void PointerMove(Vector2 screen);
  static void PointerUp(Vector2 screen);
};

namespace detail {
void ResetEventSystem();
}

}  // namespace engine
