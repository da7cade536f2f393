/*
 * Builds, tracks and tears down scenes on the state shared through runtime(). A load names a
 * registered builder; it runs at once through PerformLoad or waits in pending_loads until
 * ProcessPendingLoads takes it, first in, first out. PerformLoad destroys the old scenes in Single
 * mode, makes the new one, points build_target at it while the builder runs, then tells the
 * listeners. Handlers, builders and listeners can call back into SceneManager along the way, so
 * the order of these steps decides what they see.
 */
#include "engine/scene_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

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
    // The shared pointer keeps the root alive while its destroy takes it out of the list. A root
    // that stayed listed would keep the loop from ending.
    auto root = std::static_pointer_cast<GameObject>(roots.front()->shared_from_this());
    root->DestroyImmediate();
  }
}

namespace {

// The pointer leads into the registry and holds only until a new scene is registered, since
// appending may move the entries.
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

// Calls an event's listeners; an exception from one ends that call, is
// counted and written to the error log, and the engine goes on.
template <class... Args>
void NotifyListeners(Event<Args...>& event, const char* what, const std::string& scene_name, Args... args) {
  try {
    event.Invoke(std::move(args)...);
  } catch (const std::exception& e) {
    ++runtime().unhandled_exceptions;
    Log::Error(fmt::format("{} ({} listener of '{}')", e.what(), what, scene_name));
  }
}

// The active scene is switched before the listeners run, so one that calls GetActiveScene already
// gets the new scene. Naming the scene that is active already sends no event.
void ChangeActiveScene(std::shared_ptr<Scene> scene) {
  auto& rt = runtime();
  if (rt.active_scene == scene) return;
  std::shared_ptr<Scene> old = std::exchange(rt.active_scene, scene);
  NotifyListeners(rt.active_scene_changed, "activeSceneChanged", scene ? scene->name() : std::string(), std::move(old),
                  std::move(scene));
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
    // A copy, because an OnDestroy may create or unload scenes, and because the listeners below
    // still need the old scenes after the list is cleared.
    auto old_scenes = rt.loaded_scenes;
    for (const auto& scene : old_scenes) DestroySceneObjects(*scene);
    for (const auto& scene : old_scenes) SceneAccess::MarkUnloaded(*scene);
    rt.loaded_scenes.clear();
    // Runs once all the old scenes are gone from the list, so a listener does not find one of them
    // still loaded. GetActiveScene still returns the old active scene here, until
    // ChangeActiveScene below.
    for (const auto& scene : old_scenes) NotifyListeners(rt.scene_unloaded, "sceneUnloaded", scene->name(), scene);
  }

  // The build index is the position in the registry: with "Menu" and "Level" registered in that
  // order, loading "Level" gives 1. The handle is new for each load, so two loads of one name can
  // be told apart.
  auto scene = std::make_shared<Scene>(name, ++rt.last_scene_handle, BuildIndexOf(name));
  rt.loaded_scenes.push_back(scene);
  // An additive load leaves the active scene alone unless there is none. The switch comes before
  // the builder runs, so the builder sees its own scene as active in Single mode.
  if (mode == LoadSceneMode::Single || !rt.active_scene) ChangeActiveScene(scene);

  // Saved and restored rather than set to null, because a builder may load another scene at once;
  // after that nested load, new objects must go to the outer scene again.
  Scene* previous_target = rt.build_target;
  rt.build_target = scene.get();
  try {
    // If the builder throws a std::exception, the scene stays loaded with what was built so far,
    // and sceneLoaded is still sent.
    if (builder) builder(*scene);
  } catch (const std::exception& e) {
    ++rt.unhandled_exceptions;
    Log::Error(fmt::format("{} (building scene '{}')", e.what(), name));
  }
  rt.build_target = previous_target;

  NotifyListeners(rt.scene_loaded, "sceneLoaded", name, scene, mode);
}

// Expects a root object; both callers check for a parent first. The object goes to the end of the
// new scene's roots, while a move to the scene it is already in changes nothing, not even its
// position.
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
  // In the order asked; a load that may not yet activate holds back the ones
  // after it. Builders may ask for more loads, which join the queue.
  while (!rt.pending_loads.empty()) {
    PendingLoad& next = rt.pending_loads.front();
    if (next.operation && !next.operation->allowSceneActivation()) {
      // Progress stands at 0.9 while activation is held back, and the load stays at the front of
      // the queue for a later call to try again.
      next.operation->SetProgress(0.9f);
      return;
    }
    // Taken out of the queue before it runs, because loads added by the builder may move the
    // queue's storage and leave the reference dangling.
    PendingLoad load = std::move(next);
    rt.pending_loads.erase(rt.pending_loads.begin());
    PerformLoad(load.name, load.mode);
    // Finished only after the builder and the sceneLoaded listeners have run, so whoever waits on
    // the operation does not see a half-built scene.
    if (load.operation) load.operation->Finish();
  }
}

}  // namespace detail

void SceneManager::RegisterScene(std::string name, SceneBuilder builder) {
  auto& list = detail::runtime().registered_scenes;
  for (auto& entry : list) {
    if (entry.name == name) {
      // Replaced in place, so the scene keeps its position and the build indexes of all entries
      // stay the same.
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
  // Behind an asynchronous load still waiting, so loads keep their order.
  if (rt.in_frame || !rt.pending_loads.empty()) {
    // Without an operation, nothing but the loads ahead of it can hold this one back.
    rt.pending_loads.push_back({std::string(name), mode, nullptr});
  } else {
    detail::PerformLoad(std::string(name), mode);
  }
  // True means the request was accepted: a queued load has not run yet, and an exception from a
  // builder shows only in the log.
  return true;
}

bool SceneManager::LoadScene(int buildIndex, LoadSceneMode mode) {
  if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
    Log::Error(fmt::format("Scene with build index {} couldn't be loaded: {} scenes are registered", buildIndex,
                           sceneCountInBuildSettings()));
    return false;
  }
  // SceneNameAt returns a copy that lives until this call ends, so the name stays valid even if a
  // builder adds scenes and moves the registry.
  return LoadScene(SceneNameAt(buildIndex), mode);
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
  if (!detail::FindRegistered(name)) {
    Log::Error(fmt::format("Scene '{}' couldn't be loaded because it has not been registered", name));
    return nullptr;
  }
  auto operation = std::make_shared<AsyncOperation>();
  // Queued even between frames, so the caller holds the operation before the load begins and can
  // still delay its activation.
  detail::runtime().pending_loads.push_back({std::string(name), mode, operation});
  return operation;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(int buildIndex, LoadSceneMode mode) {
  if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
    Log::Error(fmt::format("Scene with build index {} couldn't be loaded: {} scenes are registered", buildIndex,
                           sceneCountInBuildSettings()));
    return nullptr;
  }
  return LoadSceneAsync(SceneNameAt(buildIndex), mode);
}

int SceneManager::sceneCountInBuildSettings() { return static_cast<int>(detail::runtime().registered_scenes.size()); }

std::string SceneManager::SceneNameAt(int buildIndex) {
  const auto& list = detail::runtime().registered_scenes;
  if (buildIndex < 0 || buildIndex >= static_cast<int>(list.size())) return {};
  return list[static_cast<std::size_t>(buildIndex)].name;
}

std::shared_ptr<Scene> SceneManager::CreateScene(std::string name) {
  auto& rt = detail::runtime();
  auto scene = std::make_shared<Scene>(std::move(name), ++rt.last_scene_handle, -1);
  rt.loaded_scenes.push_back(scene);
  if (!rt.active_scene) detail::ChangeActiveScene(scene);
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
  // The first scene left takes over, and its listeners hear of it before sceneUnloaded is sent:
  // with "Menu" and "Level" loaded, unloading an active "Menu" makes "Level" active.
  if (rt.active_scene == scene) detail::ChangeActiveScene(rt.loaded_scenes.front());
  detail::NotifyListeners(rt.scene_unloaded, "sceneUnloaded", scene->name(), scene);
  return true;
}

std::shared_ptr<Scene> SceneManager::GetActiveScene() { return detail::runtime().active_scene; }

bool SceneManager::SetActiveScene(const std::shared_ptr<Scene>& scene) {
  auto& rt = detail::runtime();
  // The persistent scene is not in this list, so it cannot be made active.
  if (!scene || std::find(rt.loaded_scenes.begin(), rt.loaded_scenes.end(), scene) == rt.loaded_scenes.end())
    return false;
  detail::ChangeActiveScene(scene);
  return true;
}

// Returns a copy, so the caller may load or unload scenes while walking it.
std::vector<std::shared_ptr<Scene>> SceneManager::GetLoadedScenes() { return detail::runtime().loaded_scenes; }

int SceneManager::sceneCount() { return static_cast<int>(detail::runtime().loaded_scenes.size()); }

std::shared_ptr<Scene> SceneManager::GetSceneAt(int index) {
  const auto& list = detail::runtime().loaded_scenes;
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<std::size_t>(index)];
}

// Additive loads can put several scenes of one name in the list; the one loaded first is returned.
std::shared_ptr<Scene> SceneManager::GetSceneByName(std::string_view name) {
  for (const auto& scene : detail::runtime().loaded_scenes)
    if (scene->name() == name) return scene;
  return nullptr;
}

std::shared_ptr<Scene> SceneManager::GetSceneByBuildIndex(int buildIndex) {
  // Scenes made at run time carry -1, so without this check a search for -1 would return the first
  // of them.
  if (buildIndex < 0) return nullptr;
  for (const auto& scene : detail::runtime().loaded_scenes)
    if (scene->buildIndex() == buildIndex) return scene;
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
  // Once moved, the object is no longer among its old scene's roots, so a Single load does not
  // reach it when it destroys that scene.
  detail::MoveRoot(*go, *detail::runtime().persistent_scene);
}

bool SceneManager::MoveGameObjectToScene(GameObject& object, const std::shared_ptr<Scene>& scene) {
  auto& rt = detail::runtime();
  if (object.IsDestroyed() || object.transform()->parentPtr() || !scene || !scene->isLoaded()) return false;
  // The persistent scene has to be accepted separately, as it is not among the loaded ones.
  bool known = scene == rt.persistent_scene ||
               std::find(rt.loaded_scenes.begin(), rt.loaded_scenes.end(), scene) != rt.loaded_scenes.end();
  if (!known) return false;
  detail::MoveRoot(object, *scene);
  return true;
}

// Reads the runtime's table of objects instead of the scenes' root lists, so children are included
// without walking the hierarchy.
std::vector<std::shared_ptr<Transform>> SceneManager::AllTransforms() {
  std::vector<std::shared_ptr<Transform>> out;
  const auto& objects = detail::runtime().objects;
  out.reserve(objects.size());
  for (const auto& [id, go] : objects) out.push_back(go->transform());
  return out;
}

// The events are returned by reference, so listeners are added to the runtime's own events and not
// to copies.
Event<std::shared_ptr<Scene>, LoadSceneMode>& SceneManager::sceneLoaded() { return detail::runtime().scene_loaded; }
Event<std::shared_ptr<Scene>>& SceneManager::sceneUnloaded() { return detail::runtime().scene_unloaded; }
Event<std::shared_ptr<Scene>, std::shared_ptr<Scene>>& SceneManager::activeSceneChanged() {
  return detail::runtime().active_scene_changed;
}

}  // namespace engine
