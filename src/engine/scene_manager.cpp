#include "engine/scene_manager.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/detail/runtime.h"
#include "engine/detail/scene_access.h"
#include "engine/game_object.h"
#include "engine/log.h"

namespace engine {

namespace detail {

void DestroySceneObjects(Scene& scene) {
  auto& roots = SceneAccess::Roots(scene);
  // Each destroy removes its root from the list; an OnDestroy may add new ones.
  while (!roots.empty()) {
    auto root = std::static_pointer_cast<GameObject>(roots.front()->shared_from_this());
    root->DestroyImmediate();
  }
}

namespace {

const RegisteredScene* FindRegistered(std::string_view name) {
  for (const auto& entry : runtime().registered_scenes)
    if (entry.name == name) return &entry;
  return nullptr;
}

int BuildIndexOf(std::string_view name) {
  const auto& list = runtime().registered_scenes;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].name == name) return static_cast<int>(i);
  return -1;
}

void PerformLoad(const std::string& name, LoadSceneMode mode) {
  auto& rt = runtime();
  const RegisteredScene* entry = FindRegistered(name);
  if (!entry) {
    Log::Error(fmt::format("Scene '{}' couldn't be loaded because it has not been registered", name));
    return;
  }
  // Copied: a builder may register scenes, which moves the registry.
  SceneManager::SceneBuilder builder = entry->builder;

  if (mode == LoadSceneMode::Single) {
    auto old_scenes = rt.loaded_scenes;
    for (const auto& scene : old_scenes) DestroySceneObjects(*scene);
    for (const auto& scene : old_scenes) SceneAccess::MarkUnloaded(*scene);
    rt.loaded_scenes.clear();
    rt.active_scene.reset();
  }

  auto scene = std::make_shared<Scene>(name, ++rt.last_scene_handle, BuildIndexOf(name));
  rt.loaded_scenes.push_back(scene);
  if (!rt.active_scene) rt.active_scene = scene;

  Scene* previous_target = rt.build_target;
  rt.build_target = scene.get();
  try {
    if (builder) builder(*scene);
  } catch (const std::exception& e) {
    ++rt.unhandled_exceptions;
    Log::Error(fmt::format("{} (building scene '{}')", e.what(), name));
  }
  rt.build_target = previous_target;

  try {
    rt.scene_loaded.Invoke(scene, mode);
  } catch (const std::exception& e) {
    ++rt.unhandled_exceptions;
    Log::Error(fmt::format("{} (sceneLoaded listener of '{}')", e.what(), name));
  }
}

void MoveRoot(GameObject& go, Scene& to) {
  Scene*& from = SceneAccess::SceneOf(go);
  if (from == &to) return;
  if (from) {
    auto& roots = SceneAccess::Roots(*from);
    roots.erase(std::remove(roots.begin(), roots.end(), &go), roots.end());
  }
  SceneAccess::Roots(to).push_back(&go);
  SceneAccess::SetSceneRecursive(go, &to);
}

}  // namespace

void ProcessPendingLoads() {
  auto& rt = runtime();
  while (!rt.pending_loads.empty()) {
    auto loads = std::move(rt.pending_loads);
    rt.pending_loads.clear();
    for (const auto& load : loads) PerformLoad(load.name, load.mode);
  }
}

}  // namespace detail

void SceneManager::RegisterScene(std::string name, SceneBuilder builder) {
  auto& list = detail::runtime().registered_scenes;
  for (auto& entry : list) {
    if (entry.name == name) {
      entry.builder = std::move(builder);
      return;
    }
  }
  list.push_back({std::move(name), std::move(builder)});
}

bool SceneManager::IsSceneRegistered(std::string_view name) { return detail::FindRegistered(name) != nullptr; }

bool SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
  auto& rt = detail::runtime();
  if (!detail::FindRegistered(name)) {
    Log::Error(fmt::format("Scene '{}' couldn't be loaded because it has not been registered", name));
    return false;
  }
  if (rt.in_frame) {
    rt.pending_loads.push_back({std::string(name), mode});
  } else {
    detail::PerformLoad(std::string(name), mode);
  }
  return true;
}

std::shared_ptr<Scene> SceneManager::CreateScene(std::string name) {
  auto& rt = detail::runtime();
  auto scene = std::make_shared<Scene>(std::move(name), ++rt.last_scene_handle, -1);
  rt.loaded_scenes.push_back(scene);
  if (!rt.active_scene) rt.active_scene = scene;
  return scene;
}

bool SceneManager::UnloadScene(const std::shared_ptr<Scene>& scene) {
  auto& rt = detail::runtime();
  auto it = std::find(rt.loaded_scenes.begin(), rt.loaded_scenes.end(), scene);
  if (!scene || it == rt.loaded_scenes.end()) return false;
  if (rt.loaded_scenes.size() == 1) {
    Log::Error(fmt::format("UnloadScene scene[{}] error[the last loaded scene cannot be unloaded]", scene->name()));
    return false;
  }
  detail::DestroySceneObjects(*scene);
  SceneAccess::MarkUnloaded(*scene);
  rt.loaded_scenes.erase(std::find(rt.loaded_scenes.begin(), rt.loaded_scenes.end(), scene));
  if (rt.active_scene == scene) rt.active_scene = rt.loaded_scenes.front();
  return true;
}

std::shared_ptr<Scene> SceneManager::GetActiveScene() { return detail::runtime().active_scene; }

bool SceneManager::SetActiveScene(const std::shared_ptr<Scene>& scene) {
  auto& rt = detail::runtime();
  if (!scene || std::find(rt.loaded_scenes.begin(), rt.loaded_scenes.end(), scene) == rt.loaded_scenes.end())
    return false;
  rt.active_scene = scene;
  return true;
}

std::vector<std::shared_ptr<Scene>> SceneManager::GetLoadedScenes() { return detail::runtime().loaded_scenes; }

int SceneManager::sceneCount() { return static_cast<int>(detail::runtime().loaded_scenes.size()); }

std::shared_ptr<Scene> SceneManager::GetSceneAt(int index) {
  const auto& list = detail::runtime().loaded_scenes;
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<std::size_t>(index)];
}

std::shared_ptr<Scene> SceneManager::GetSceneByName(std::string_view name) {
  for (const auto& scene : detail::runtime().loaded_scenes)
    if (scene->name() == name) return scene;
  return nullptr;
}

std::shared_ptr<Scene> SceneManager::PersistentScene() { return detail::runtime().persistent_scene; }

void SceneManager::DontDestroyOnLoad(Object& object) {
  GameObject* go = dynamic_cast<GameObject*>(&object);
  if (!go)
    if (auto* component = dynamic_cast<Component*>(&object)) go = component->gameObjectPtr();
  if (!go || go->IsDestroyed()) {
    Log::Warning(fmt::format("DontDestroyOnLoad object[{}] error[not a live scene object]", object.GetName()));
    return;
  }
  if (go->transform()->parentPtr()) {
    Log::Warning("DontDestroyOnLoad only works for root GameObjects or components on root GameObjects.");
    return;
  }
  detail::MoveRoot(*go, *detail::runtime().persistent_scene);
}

bool SceneManager::MoveGameObjectToScene(GameObject& object, const std::shared_ptr<Scene>& scene) {
  auto& rt = detail::runtime();
  if (object.IsDestroyed() || object.transform()->parentPtr() || !scene || !scene->isLoaded()) return false;
  bool known = scene == rt.persistent_scene ||
               std::find(rt.loaded_scenes.begin(), rt.loaded_scenes.end(), scene) != rt.loaded_scenes.end();
  if (!known) return false;
  detail::MoveRoot(object, *scene);
  return true;
}

std::vector<std::shared_ptr<Transform>> SceneManager::AllTransforms() {
  std::vector<std::shared_ptr<Transform>> out;
  const auto& objects = detail::runtime().objects;
  out.reserve(objects.size());
  for (const auto& [id, go] : objects) out.push_back(go->transform());
  return out;
}

Event<std::shared_ptr<Scene>, LoadSceneMode>& SceneManager::sceneLoaded() { return detail::runtime().scene_loaded; }

}  // namespace engine
