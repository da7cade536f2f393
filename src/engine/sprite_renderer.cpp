/*
 * Computes a sprite's bounds in the scene by transforming the four corners of its local rect and
 * boxing them, or uses the base class's bounds when there is no transform or sprite.
 */
#include "engine/sprite_renderer.h"

#include "engine/transform.h"

namespace engine {

Bounds SpriteRenderer::bounds() const {
  auto t = transform();
  if (!t || IsNull(sprite_)) return Renderer::bounds();
  const Rect local = sprite_->localBounds();
  // A flip mirrors the quad about the pivot, the local origin.
  const float x0 = flip_x_ ? -local.xMax() : local.xMin(), x1 = flip_x_ ? -local.xMin() : local.xMax();
  // Swapping the ends keeps y0 below y1: a range of -1 to 3 flips to -3 to 1.
  const float y0 = flip_y_ ? -local.yMax() : local.yMin(), y1 = flip_y_ ? -local.yMin() : local.yMax();
  const Vector3 first = t->TransformPoint({x0, y0, 0.0f});
  // Starts from a real corner, so the scene origin is not drawn into the box.
  Bounds box(first, Vector3::zero());
  for (const Vector3& corner : {Vector3{x1, y0, 0.0f}, Vector3{x0, y1, 0.0f}, Vector3{x1, y1, 0.0f}})
    box.Encapsulate(t->TransformPoint(corner));
  const float z = t->position().z;
  Vector3 lo = box.min(), hi = box.max();
  // Flattens the box to the object's own z, even when the object is tilted.
  lo.z = hi.z = z;
  box.SetMinMax(lo, hi);
  return box;
}

}  // namespace engine
