#pragma once
// Scene and object internals the scene manager and the runtime reach (internal).

#include <vector>

#include "engine/game_object.h"
#include "engine/scene.h"

namespace engine {

struct SceneAccess {
  static std::vector<GameObject*>& Roots(Scene& scene) { return scene.roots_; }
  static void MarkUnloaded(Scene& scene) { scene.loaded_ = false; }
  static Scene*& SceneOf(GameObject& go) { return go.scene_; }
  static void SetSceneRecursive(GameObject& go, Scene* scene) { go.SetSceneRecursive(scene); }
};

}  // namespace engine
