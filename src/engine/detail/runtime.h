#pragma once
// The engine's process-wide state (internal to the engine). Main thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/async_operation.h"
#include "engine/behaviour.h"
#include "engine/detail/scheduler.h"
#include "engine/scene.h"
#include "engine/scene_manager.h"

namespace engine {
class GameObject;
}

namespace engine::detail {

struct TimeState {
  int frame_count = 0;
  double time = 0.0;
  double unscaled_time = 0.0;
  double fixed_time = 0.0;
  double accumulator = 0.0;
  float delta = 0.0f;
  float unscaled_delta = 0.0f;
  float fixed_delta = 0.02f;
  float maximum_delta = 1.0f / 3.0f;
  float time_scale = 1.0f;
  bool in_fixed_step = false;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

struct RegisteredScene {
  std::string name;
  SceneManager::SceneBuilder builder;
};

struct PendingLoad {
  std::string name;
  LoadSceneMode mode;
  std::shared_ptr<AsyncOperation> operation;  // of LoadSceneAsync
};

struct Runtime {
  Runtime();

  // Every live scene object, keyed by instance id, so iteration follows creation order.
  std::map<std::uint64_t, std::shared_ptr<GameObject>> objects;

  std::vector<std::shared_ptr<Scene>> loaded_scenes;
  std::shared_ptr<Scene> active_scene;
  std::shared_ptr<Scene> persistent_scene;
  Scene* build_target = nullptr;  // where new objects go while a scene is built
  std::vector<RegisteredScene> registered_scenes;
  std::vector<PendingLoad> pending_loads;
  int last_scene_handle = 0;
  Event<std::shared_ptr<Scene>, LoadSceneMode> scene_loaded;
  Event<std::shared_ptr<Scene>> scene_unloaded;
  Event<std::shared_ptr<Scene>, std::shared_ptr<Scene>> active_scene_changed;

  // Awake behaviours in the order they woke; a destroyed one leaves a null slot.
  std::vector<Behaviour*> behaviours;
  std::size_t empty_slots = 0;
  std::vector<Behaviour*> pending_start;

  std::vector<std::shared_ptr<Object>> pending_destroys;
  std::unordered_set<std::uint64_t> pending_destroy_ids;
  // Destroyed objects kept in memory until the frame ends, so a hook that
  // destroys its own object never runs on freed memory.
  std::vector<std::shared_ptr<Object>> graveyard;

  Scheduler scheduler;
  TimeState time;
  bool in_frame = false;
  bool silent_teardown = false;
  std::size_t unhandled_exceptions = 0;
};

Runtime& runtime();

// What behaviours expose to the engine only.
struct BehaviourAccess {
  static void Wake(Behaviour& b);
  static void Unregister(Behaviour& b);
  static bool Started(const Behaviour& b) { return b.started_; }
  static void MarkStarted(Behaviour& b) { b.started_ = true; }
  static bool Runnable(const Behaviour& b);
  // OnDestroy, once, for a behaviour that woke.
  static void SendDestroy(Behaviour& b);
  static void ResetSlot(Behaviour& b, std::size_t slot) { b.slot_ = slot; }
};

// Delivers one call and writes an exception it throws to the error log.
void Deliver(Behaviour& behaviour, Notification notification, bool flag = false);
// Runs one of a behaviour's handlers (named `hook` in the log) the way
// Deliver runs a hook: an exception is written to the error log and counted.
void RunHandler(Behaviour& behaviour, std::string_view hook, const std::function<void()>& call);
// Delivers to every awake behaviour that the notification applies to.
void DeliverToAll(Notification notification, bool flag = false);
void StartPendingBehaviours();
void ProcessPendingDestroys();
void ProcessPendingLoads();
// Destroys every root of the scene (and so everything in it) at once.
void DestroySceneObjects(Scene& scene);
void EndFrameCleanup();
void DestroyEverything();

}  // namespace engine::detail
