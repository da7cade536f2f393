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
  static std::shared_ptr<Scene> PersistentScene();

  // Keeps a root object (or the object of a component on one) across loads.
  static void DontDestroyOnLoad(Object& object);
  static bool MoveGameObjectToScene(GameObject& object, const std::shared_ptr<Scene>& scene);

  // Every transform of every live scene object, persistent, hidden or
  // inactive alike, in the order the objects were made.
  static std::vector<std::shared_ptr<Transform>> AllTransforms();

  // After a scene has been loaded and built.
  static Event<std::shared_ptr<Scene>, LoadSceneMode>& sceneLoaded();
};

inline void DontDestroyOnLoad(Object& object) { SceneManager::DontDestroyOnLoad(object); }

}  // namespace engine
