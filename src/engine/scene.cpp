/*
 * Hands out a scene's roots as owning pointers in a new vector, so a caller may destroy or move
 * roots while walking it.
 */
#include "engine/scene.h"

#include "engine/game_object.h"

namespace engine {

Scene::Scene(std::string name, int handle, int build_index)
    : name_(std::move(name)), handle_(handle), build_index_(build_index) {}

std::vector<std::shared_ptr<GameObject>> Scene::GetRootGameObjects() const {
  std::vector<std::shared_ptr<GameObject>> out;
  out.reserve(roots_.size());
  for (GameObject* go : roots_) out.push_back(std::static_pointer_cast<GameObject>(go->shared_from_this()));
  return out;
}

}  // namespace engine
