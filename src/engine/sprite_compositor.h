#pragma once
// Draws the 2D scene as a camera sees it, in software.
//
// The camera looks along +z with an orthographic view orthographicSize
// units high above and below its position; the view is as wide as the
// image's width-to-height ratio makes it. Every enabled SpriteRenderer on an
// active object of the loaded and persistent scenes is drawn: lower
// sortingOrder first, then farther (larger z) first, then in the order the
// renderers were made. Each texel is tinted
// by the renderer's colour and blended over what is below it:
//   out = (src·a + dst·(255 − a) + 127) / 255 per colour byte, a = src alpha,
//   out alpha = a + (dst alpha·(255 − a) + 127) / 255,
// sampling the nearest texel of the texture's uploaded pixels. Rotation about
// z, scale and flips follow the object's transform; there is no z clipping.
// The UI (engine/ui/ui_compositor.h) is drawn last, over the scene.

#include <memory>
#include <vector>

#include "engine/camera.h"
#include "engine/sprite_renderer.h"
#include "engine/texture2d.h"

namespace engine {

class SpriteCompositor {
 public:
  // A new texture of width × height (uploaded), filled first with the camera's background colour.
  static std::shared_ptr<Texture2D> Render(const Camera& camera, int width, int height);
  // Draws into `target` at its size; the pixels are uploaded afterwards.
  static void RenderInto(const Camera& camera, Texture2D& target);
  // The renderers Render would draw, first drawn first.
  static std::vector<std::shared_ptr<SpriteRenderer>> DrawOrder();
};

}  // namespace engine
