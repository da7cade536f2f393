#pragma once
// The root of a UI drawn over the scene (the compositor's last layer). Its
// object's position is the screen's bottom-left corner; its units are
// screen pixels times scaleFactor. Canvases draw from the lowest sorting
// order up (then in the order they were made); within one, elements draw
// in hierarchy order, parents before children, siblings first to last.

#include "engine/behaviour.h"

namespace engine {

class Canvas final : public Behaviour {
  ENGINE_OBJECT_TYPE(Canvas, Behaviour, "Engine.Canvas")

 public:
  Canvas() = default;

  int sortingOrder() const { return sorting_order_; }
  void SetSortingOrder(int order) { sorting_order_ = order; }
  // Screen pixels per canvas unit; values that are not positive are ignored.
  float scaleFactor() const { return scale_factor_; }
  void SetScaleFactor(float factor) {
    if (factor > 0.0f) scale_factor_ = factor;
  }

 private:
  int sorting_order_ = 0;
  float scale_factor_ = 1.0f;
};

}  // namespace engine
