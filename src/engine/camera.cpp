#include "engine/camera.h"

#include "engine/detail/runtime.h"
#include "engine/game_object.h"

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

}  // namespace engine
