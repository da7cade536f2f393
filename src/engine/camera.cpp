/*
 * Finds enabled cameras on active objects and maps points between screen pixels and world units.
 * Both mappings take one scale for x and y from the view's height, so for a positive orthographic
 * size each undoes the other apart from rounding. The camera's rotation plays no part.
 */
#include "engine/camera.h"

#include "engine/detail/runtime.h"
#include "engine/game_object.h"
#include "engine/screen.h"

namespace engine {

std::shared_ptr<Camera> Camera::main() {
  for (const auto& [id, go] : detail::runtime().objects) {
    if (!go->activeInHierarchy() || !go->CompareTag(kMainCameraTag)) continue;
    for (const auto& camera : go->GetComponents<Camera>())
      if (camera->enabled()) return camera;
  }
  return nullptr;
}

std::vector<std::shared_ptr<Camera>> Camera::allCameras() {
  std::vector<std::shared_ptr<Camera>> out;
  for (const auto& [id, go] : detail::runtime().objects) {
    if (!go->activeInHierarchy()) continue;
    for (auto& camera : go->GetComponents<Camera>())
      if (camera->enabled()) out.push_back(std::move(camera));
  }
  return out;
}

int Camera::pixelWidth() const { return Screen::width(); }
int Camera::pixelHeight() const { return Screen::height(); }

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
  auto t = transform();
  const Vector3 eye = t ? t->position() : Vector3::zero();
  // Written as a negated test so that NaN is caught too; it also keeps the division in
  // WorldToScreenPoint away from zero.
  if (!(orthographic_size_ > 0.0f)) return eye;
  // With size 5 and a height of 1000 pixels this is 0.01 units per pixel; at width 1600 and eye.x
  // 0, screen.x 1000 maps to (1000 - 800) * 0.01 = 2.
  const double units_per_pixel = 2.0 * orthographic_size_ / pixelHeight();
  return {static_cast<float>(eye.x + (screen.x - pixelWidth() / 2.0) * units_per_pixel),
          static_cast<float>(eye.y + (screen.y - pixelHeight() / 2.0) * units_per_pixel), eye.z + screen.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
  auto t = transform();
  const Vector3 eye = t ? t->position() : Vector3::zero();
  if (!(orthographic_size_ > 0.0f)) return {pixelWidth() / 2.0f, pixelHeight() / 2.0f, world.z - eye.z};
  // The inverse scale: 100 pixels per unit in the same example, so world.x 2 returns to 2 * 100 +
  // 800 = 1000.
  const double pixels_per_unit = pixelHeight() / (2.0 * orthographic_size_);
  return {static_cast<float>((world.x - eye.x) * pixels_per_unit + pixelWidth() / 2.0),
          static_cast<float>((world.y - eye.y) * pixels_per_unit + pixelHeight() / 2.0), world.z - eye.z};
}

}  // namespace engine
