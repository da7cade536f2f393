#pragma once
// A UI element that draws: its rectangle (RectTransform) filled by the
// element's own painting, tinted by its colour. Graphics with raycastTarget
// take the pointer where they draw their rectangle.

#include <cstdint>
#include <memory>

#include "engine/behaviour.h"
#include "engine/color.h"
#include "engine/color32.h"
#include "engine/ui/rect_transform.h"

namespace engine {

// What a graphic paints into: the frame's pixels, bottom row first, and the
// scale from screen pixels to the frame's pixels.
struct UIPaintTarget {
  Color32* pixels = nullptr;
  int width = 0;
  int height = 0;
  double scale_x = 1.0;
  double scale_y = 1.0;
};

// Where an element's local space lands in the frame: local (x, y) is the
// frame pixel (ox + xx·x + yx·y, oy + xy·x + yy·y).
struct UIQuad {
  double ox = 0.0, oy = 0.0;
  double xx = 1.0, xy = 0.0;
  double yx = 0.0, yy = 1.0;
  // Frame pixels per local unit along each local axis.
  double ScaleX() const;
  double ScaleY() const;
};

class Graphic : public Behaviour {
  ENGINE_OBJECT_TYPE(Graphic, Behaviour, "Engine.Graphic")

 public:
  const Color& color() const { return color_; }
  void SetColor(const Color& color) { color_ = color; }
  bool raycastTarget() const { return raycast_target_; }
  void SetRaycastTarget(bool on) { raycast_target_ = on; }
  // Multiplies the colour while a control shows a state (a pressed button).
  const Color& stateTint() const { return state_tint_; }
  void SetStateTint(const Color& tint) { state_tint_ = tint; }

  // The element's RectTransform, added on first use.
  std::shared_ptr<RectTransform> rectTransform();

  // Draws the element; called by the compositor for active, enabled graphics under a canvas.
  void Paint(const UIPaintTarget& target);

 protected:
  Graphic() = default;
  // Paints the element's local rectangle `rect`, placed in the frame by
  // `quad`; `tint` is the colour times the state tint.
  virtual void PaintRect(const UIPaintTarget& target, const UIQuad& quad, const Rect& rect, Color32 tint) = 0;

 private:
  Color color_ = Color::white();
  Color state_tint_ = Color::white();
  bool raycast_target_ = true;
};

}  // namespace engine
