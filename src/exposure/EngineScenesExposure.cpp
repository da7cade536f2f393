// Scenes for scripts, in the table "Engine": the scene manager with its
// events, scenes, the load modes, asynchronous operations and the engine's
// plain events (the argument-less one and those of one value).

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/engine_event.h"
#include "binding/namespace.h"
#include "engine/async_operation.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"
#include "exposure/Exposure.h"

namespace exposure {
namespace {

using engine::AsyncOperation;
using engine::LoadSceneMode;
using engine::Scene;
using engine::SceneManager;
using SceneRef = std::shared_ptr<Scene>;

// An event of the scene manager, which lives as long as the engine.
template <class E>
std::shared_ptr<E> Unowned(E& event) {
  // The aliasing constructor pairs an empty owner with the event's address. The result is a
  // non-null pointer that counts no references and deletes nothing, so dropping it in a script
  // leaves the manager's event alone. It must not be used on an object that can die before the
  // script's pointer does.
  return std::shared_ptr<E>(std::shared_ptr<void>(), &event);
}

// Binds one event shape under the given name. The argument types select the C++ class, so Event<>
// and Event<bool> are unrelated types and each shape needs a call of its own.
template <class... Args>
void RegisterEvent(const binding::Namespace& ns, std::string_view name) {
  using E = engine::Event<Args...>;
  auto event = ns.Class<E>(name);
  // An event made by a script is owned through its shared_ptr and goes away with the last holder,
  // unlike the manager's events, which pass through Unowned.
  event.Constructor([] { return std::make_shared<E>(); }).Property("listenerCount", [](const E& e) {
    return static_cast<lua_Integer>(e.listenerCount());
  });
  // The same Args must be passed here as in E, because the members are added to the class of
  // exactly that event shape.
  binding::AddEventMembers<Args...>(event);
}

// Turns a missing scene into an error before anything dereferences it. It returns its argument, so
// a call can be written around the parameter, as UnloadSceneAsync, SetActiveScene and
// MoveGameObjectToScene do.
SceneRef RequireScene(const SceneRef& scene) {
  if (!scene) throw std::invalid_argument("no scene given");
  return scene;
}

// Everything on Scene is bound for reading, with counts cast to lua_Integer; an AsyncOperation can
// also be steered, through its activation flag and its priority.
void RegisterSceneTypes(const binding::Namespace& ns) {
  ns.Enum<LoadSceneMode>("LoadSceneMode")
      .Value("Single", LoadSceneMode::Single)
      .Value("Additive", LoadSceneMode::Additive);

  ns.Class<Scene>("Scene")
      .Property("name", [](const Scene& s) { return s.name(); })
      .Property("handle", &Scene::handle)
      .Property("buildIndex", &Scene::buildIndex)
      .Property("isLoaded", &Scene::isLoaded)
      .Property("rootCount", [](const Scene& s) { return static_cast<lua_Integer>(s.rootCount()); })
      .Method("GetRootGameObjects", [](const Scene& s) {
        // The script gets a new vector on the heap, so adding to or removing from it does not
        // change the scene's own list. The elements are shared pointers to the same game objects,
        // which therefore stay alive while the list is held.
        return std::make_shared<std::vector<std::shared_ptr<engine::GameObject>>>(s.GetRootGameObjects());
      });

  ns.Class<AsyncOperation>("AsyncOperation")
      .Property("isDone", &AsyncOperation::isDone)
      .Property("progress", &AsyncOperation::progress)
      .Property("allowSceneActivation", &AsyncOperation::allowSceneActivation,
                [](AsyncOperation& o, bool allow) { o.SetAllowSceneActivation(allow); })
      .Property("priority", &AsyncOperation::priority, [](AsyncOperation& o, int p) { o.SetPriority(p); })
      // Shares the operation, so the event lives as long as a script holds it.
      .Property("completed", [](const std::shared_ptr<AsyncOperation>& o) {
        // The getter takes the shared_ptr and not a plain reference because the aliasing
        // constructor needs the owner: the result points at the event inside the operation but
        // counts as a reference to the operation.
        return std::shared_ptr<engine::Event<>>(o, &o->completed());
      });
}

// The load functions come in four forms each, by name or build index and with or without a mode;
// the short forms leave the mode to SceneManager's default. The three event properties return
// pointers made by Unowned, so scripts add listeners to the manager's own events and not to
// copies.
void RegisterSceneManager(const binding::Namespace& ns) {
  RegisterEvent<SceneRef>(ns, "SceneEvent");
  RegisterEvent<SceneRef, LoadSceneMode>(ns, "SceneLoadedEvent");
  RegisterEvent<SceneRef, SceneRef>(ns, "ActiveSceneChangedEvent");

  ns.StaticClass("SceneManager")
      .Function("LoadScene", [](std::string name) { return SceneManager::LoadScene(name); })
      .Function("LoadScene", [](std::string name, LoadSceneMode mode) { return SceneManager::LoadScene(name, mode); })
      .Function("LoadScene", [](int buildIndex) { return SceneManager::LoadScene(buildIndex); })
      .Function("LoadScene",
                [](int buildIndex, LoadSceneMode mode) { return SceneManager::LoadScene(buildIndex, mode); })
      .Function("LoadSceneAsync", [](std::string name) { return SceneManager::LoadSceneAsync(name); })
      .Function("LoadSceneAsync",
                [](std::string name, LoadSceneMode mode) { return SceneManager::LoadSceneAsync(name, mode); })
      .Function("LoadSceneAsync", [](int buildIndex) { return SceneManager::LoadSceneAsync(buildIndex); })
      .Function("LoadSceneAsync",
                [](int buildIndex, LoadSceneMode mode) { return SceneManager::LoadSceneAsync(buildIndex, mode); })
      // The scene is unloaded at once; the operation comes back done.
      .Function("UnloadSceneAsync",
                [](SceneRef scene) -> std::shared_ptr<AsyncOperation> {
                  // A null scene throws, while a scene the manager declines to unload gives a null
                  // operation, so a script has to check the result before reading isDone.
                  if (!SceneManager::UnloadScene(RequireScene(scene))) return nullptr;
                  auto operation = std::make_shared<AsyncOperation>();
                  // Finished before it is handed out, so a script that polls or waits on the
                  // operation goes on without a further frame of loading work.
                  operation->Finish();
                  return operation;
                })
      .Function("CreateScene", [](std::string name) { return SceneManager::CreateScene(std::move(name)); })
      .Function("GetActiveScene", [] { return SceneManager::GetActiveScene(); })
      .Function("SetActiveScene", [](SceneRef scene) { return SceneManager::SetActiveScene(RequireScene(scene)); })
      .Function("GetSceneAt", [](int index) { return SceneManager::GetSceneAt(index); })
      .Function("GetSceneByName", [](std::string name) { return SceneManager::GetSceneByName(name); })
      .Function("GetSceneByBuildIndex", [](int buildIndex) { return SceneManager::GetSceneByBuildIndex(buildIndex); })
      .Function("MoveGameObjectToScene",
                [](std::shared_ptr<engine::GameObject> object, SceneRef scene) {
                  // Checked before the dereference in the next statement. The object is tested
                  // first, so when both arguments are missing the error names the object.
                  if (!object) throw std::invalid_argument("no object given");
                  return SceneManager::MoveGameObjectToScene(*object, RequireScene(scene));
                })
      .Property("sceneCount", [] { return SceneManager::sceneCount(); })
      .Property("sceneCountInBuildSettings", [] { return SceneManager::sceneCountInBuildSettings(); })
      .Property("sceneLoaded", [] { return Unowned(SceneManager::sceneLoaded()); })
      .Property("sceneUnloaded", [] { return Unowned(SceneManager::sceneUnloaded()); })
      .Property("activeSceneChanged", [] { return Unowned(SceneManager::activeSceneChanged()); });
}

}  // namespace

// The argument-less event comes first, since AsyncOperation.completed returns one. The scene types
// follow, and the manager, whose functions take and return them, comes last.
void RegisterEngineScenes(const Env& env) {
  binding::Namespace ns(env, "Engine");
  RegisterEvent<>(ns, "Event");
  RegisterEvent<bool>(ns, "BoolEvent");
  RegisterEvent<int>(ns, "IntEvent");
  RegisterEvent<float>(ns, "FloatEvent");
  RegisterEvent<std::string>(ns, "StringEvent");
  RegisterSceneTypes(ns);
  RegisterSceneManager(ns);
}

}  // namespace exposure
