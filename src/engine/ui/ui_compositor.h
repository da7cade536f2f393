#pragma once
// Draws the UI over a composited frame and finds what the pointer hits
// (engine/ui/canvas.h has the order).

#include <memory>
#include <vector>

#include "engine/texture2d.h"
#include "engine/ui/graphic.h"

namespace engine {

class UICompositor {
 public:
  // The graphics drawn, first drawn first: active, enabled, under an enabled canvas.
  static std::vector<std::shared_ptr<Graphic>> DrawOrder();
  // Paints every graphic into `pixels` (width × height, bottom row first);
  // the screen's pixels are scaled to that size.
  static void Paint(std::vector<Color32>& pixels, int width, int height);
  // The raycast targets whose rectangle holds the screen point, the front one first.
  static std::vector<std::shared_ptr<Graphic>> Hits(Vector2 screen);
};

}  // namespace engine
