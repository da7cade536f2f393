#pragma once
// The loaded scenes, scene loading and the objects kept across loads.
//
// A scene is made by its builder, registered by name: loading it creates an
// empty scene and runs the builder with that scene as the one new objects go
// to. LoadScene in Single mode first destroys every object of every loaded
// scene (OnDestroy runs), except the persistent ones: DontDestroyOnLoad moves
// a root object into the engine's own scene "DontDestroyOnLoad", which is
// never among the loaded scenes and is never unloaded.
//
// Called inside a frame, LoadScene takes effect at the end of that frame,
// after the frame's destroys; called between frames it takes effect at once.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/async_operation.h"
#include "engine/event.h"
#include "engine/scene.h"

namespace engine {

class Object;
class Transform;

enum class LoadSceneMode { Single, Additive };

class SceneManager {
 public:
  static constexpr std::string_view kPersistentSceneName = "DontDestroyOnLoad";

  using SceneBuilder = std::function<void(Scene&)>;
  // Registers (or replaces) what LoadScene(name) builds.
  static void RegisterScene(std::string name, SceneBuilder builder);
  static bool IsSceneRegistered(std::string_view name);

  // False, with an error line, when no scene of that name is registered.
  static bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  // The scene registered at that position (its build index).
  static bool LoadScene(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
  // Loads at the end of the current (or next) frame, or later while the
  // operation's allowSceneActivation is false; loads run in the order asked.
  // Null, with an error line, when no such scene is registered.
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name,
                                                        LoadSceneMode mode = LoadSceneMode::Single);
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex, LoadSceneMode mode = LoadSceneMode::Single);
  // Registered scenes, in build-index order.
  static int sceneCountInBuildSettings();
  static std::string SceneNameAt(int buildIndex);
  // An empty scene, loaded at once beside the others.
  static std::shared_ptr<Scene> CreateScene(std::string name);
  // Destroys the scene's objects and removes it; the last loaded scene stays.
  static bool UnloadScene(const std::shared_ptr<Scene>& scene);

  static std::shared_ptr<Scene> GetActiveScene();
  static bool SetActiveScene(const std::shared_ptr<Scene>& scene);
  // Loaded scenes in load order, without the persistent scene.
  static std::vector<std::shared_ptr<Scene>> GetLoadedScenes();
  static int sceneCount();
  static std::shared_ptr<Scene> GetSceneAt(int index);
  static std::shared_ptr<Scene> GetSceneByName(std::string_view name);
  static std::shared_ptr<Scene> GetSceneByBuildIndex(int buildIndex);
  static std::shared_ptr<Scene> PersistentScene();

  // Keeps a root object (or the object of a component on one) across loads.
  static void DontDestroyOnLoad(Object& object);
  static bool MoveGameObjectToScene(GameObject& object, const std::shared_ptr<Scene>& scene);

  // Every transform of every live scene object, persistent, hidden or
  // inactive alike, in the order the objects were made.
  static std::vector<std::shared_ptr<Transform>> AllTransforms();

  // After a scene has been loaded and built.
  static Event<std::shared_ptr<Scene>, LoadSceneMode>& sceneLoaded();
  // After a scene's objects were destroyed and it left the loaded scenes.
  static Event<std::shared_ptr<Scene>>& sceneUnloaded();
  // When the active scene changes: the old one (null when there was none), the new one.
  static Event<std::shared_ptr<Scene>, std::shared_ptr<Scene>>& activeSceneChanged();
};

inline void DontDestroyOnLoad(Object& object) { SceneManager::DontDestroyOnLoad(object); }

}  // namespace engine
