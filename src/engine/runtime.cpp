/*
 * Holds the one Runtime state and moves behaviours through it: Wake lists a behaviour and queues
 * its start, StartPendingBehaviours starts it once it is active, and DeliverToAll then sends it
 * the frame calls. Destroy queues objects held by a shared_ptr, ProcessPendingDestroys carries the
 * destroys out, and EndFrameCleanup frees what the graveyard holds. Handlers may change these
 * lists while they are walked, so slots are nulled rather than erased and batches are moved out
 * before looping. ResetEngine tears the state down and makes fresh start scenes.
 */
#include "engine/detail/runtime.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/application.h"
#include "engine/async.h"
#include "engine/debug_check.h"
#include "engine/destroy.h"
#include "engine/detail/scene_access.h"
#include "engine/engine_reset.h"
#include "engine/game_object.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/main_thread_queue.h"
#include "engine/screen.h"
#include "engine/transform.h"
#include "engine/web_request.h"
#include "engine/worker_pool.h"

namespace engine {
namespace detail {
namespace {

constexpr const char* kDefaultSceneName = "Untitled";

void CreateStartScenes(Runtime& rt) {
  rt.active_scene = std::make_shared<Scene>(kDefaultSceneName, ++rt.last_scene_handle, -1);
  rt.loaded_scenes = {rt.active_scene};
  rt.persistent_scene =
      std::make_shared<Scene>(std::string(SceneManager::kPersistentSceneName), ++rt.last_scene_handle, -1);
}

std::string ObjectLabel(const Behaviour& b) {
  const GameObject* go = b.gameObjectPtr();
  return go ? go->GetName() : b.GetName();
}

}  // namespace

Runtime::Runtime() { CreateStartScenes(*this); }

Runtime& runtime() {
  // Never destroyed: objects freed during exit would otherwise reach parts of
  // the engine that are already gone. Player::Quit is the orderly teardown.
  static Runtime* rt = new Runtime;
  return *rt;
}

void BehaviourAccess::Wake(Behaviour& b) {
  if (b.awoken_ || b.IsDestroyed()) return;
  // Set before Awake is delivered, so a handler that leads back here does not register the
  // behaviour twice.
  b.awoken_ = true;
  auto& rt = runtime();
  b.slot_ = rt.behaviours.size();
  rt.behaviours.push_back(&b);
  rt.pending_start.push_back(&b);
  Deliver(b, Notification::Awake);
}

void BehaviourAccess::Unregister(Behaviour& b) {
  auto& rt = runtime();
  // The slot is used only while it still points to this behaviour, so a stale index cannot clear
  // another one's entry.
  if (b.slot_ != Behaviour::kNoSlot && b.slot_ < rt.behaviours.size() && rt.behaviours[b.slot_] == &b) {
    // Nulled, not erased, so a DeliverToAll loop under way keeps its indexes; EndFrameCleanup
    // closes the gap.
    rt.behaviours[b.slot_] = nullptr;
    ++rt.empty_slots;
  }
  b.slot_ = Behaviour::kNoSlot;
  auto& pending = rt.pending_start;
  pending.erase(std::remove(pending.begin(), pending.end(), &b), pending.end());
}

bool BehaviourAccess::Runnable(const Behaviour& b) {
  if (!b.started_ || !b.enabled_) return false;
  const GameObject* go = b.gameObjectPtr();
  return go && go->activeInHierarchy();
}

void BehaviourAccess::SendDestroy(Behaviour& b) {
  // Only woken behaviours get Destroy, at most once, and none do during the silent teardown of
  // ResetEngine.
  if (!b.awoken_ || b.destroy_sent_ || runtime().silent_teardown) return;
  b.destroy_sent_ = true;
  Deliver(b, Notification::Destroy);
}

// An exception from the behaviour stops here: it is counted and logged, so one failing handler
// does not keep the others from running.
void Deliver(Behaviour& behaviour, Notification notification, bool flag) {
  const char* what = nullptr;
  std::string message;
  try {
    behaviour.Notify(notification, flag);
    return;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    what = "unknown exception";
  }
  if (what) message = what;
  ++runtime().unhandled_exceptions;
  Log::Error(fmt::format("{} (in {} of {} on '{}')", message, NotificationName(notification),
                         behaviour.GetType().full_name, ObjectLabel(behaviour)));
}

// Gives other callbacks the same containment as Deliver; the hook text only names the callback in
// the log.
void RunHandler(Behaviour& behaviour, std::string_view hook, const std::function<void()>& call) {
  std::string message;
  try {
    call();
    return;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unknown exception";
  }
  ++runtime().unhandled_exceptions;
  Log::Error(
      fmt::format("{} (in {} of {} on '{}')", message, hook, behaviour.GetType().full_name, ObjectLabel(behaviour)));
}

void DeliverToAll(Notification notification, bool flag) {
  auto& list = runtime().behaviours;
  // Behaviours that wake meanwhile are appended and wait for the next round.
  const std::size_t count = list.size();
  const bool frame_call = notification == Notification::Update || notification == Notification::LateUpdate ||
                          notification == Notification::FixedUpdate;
  // Goes by index because a behaviour waking meanwhile may move the list's storage. The list must
  // not shrink during the loop, so EndFrameCleanup has to run outside it.
  for (std::size_t i = 0; i < count; ++i) {
    Behaviour* b = list[i];
    if (!b) continue;
    // Frame calls need a started and enabled behaviour; other notifications also reach disabled or
    // unstarted ones, as long as their object is active.
    if (frame_call) {
      if (!BehaviourAccess::Runnable(*b)) continue;
    } else {
      const GameObject* go = b->gameObjectPtr();
      if (!go || !go->activeInHierarchy()) continue;
    }
    Deliver(*b, notification, flag);
  }
}

void StartPendingBehaviours() {
  auto& rt = runtime();
  // Behaviours woken by a Start handler land in the emptied list and wait for the next call,
  // leaving this batch unchanged.
  auto batch = std::move(rt.pending_start);
  rt.pending_start.clear();
  std::vector<Behaviour*> waiting;
  for (Behaviour* b : batch) {
    // Destroyed ones are still in memory (the graveyard keeps them until the frame ends).
    if (b->IsDestroyed()) continue;
    if (!b->isActiveAndEnabled()) {
      waiting.push_back(b);
      continue;
    }
    // Marked before the call, so a Start that throws is not tried again.
    BehaviourAccess::MarkStarted(*b);
    Deliver(*b, Notification::Start);
  }
  // A waiting behaviour destroyed during this loop is still in `waiting`.
  waiting.erase(std::remove_if(waiting.begin(), waiting.end(), [](Behaviour* b) { return b->IsDestroyed(); }),
                waiting.end());
  // Waiting ones go ahead of those woken during the loop, which keeps the order of waking: waiting
  // A and new B give A, B.
  rt.pending_start.insert(rt.pending_start.begin(), waiting.begin(), waiting.end());
}

void ProcessPendingDestroys() {
  auto& rt = runtime();
  // A destroy may queue further objects, so batches are taken until none is left.
  while (!rt.pending_destroys.empty()) {
    auto batch = std::move(rt.pending_destroys);
    rt.pending_destroys.clear();
    for (const auto& object : batch) {
      rt.pending_destroy_ids.erase(object->GetInstanceID());
      object->DestroyImmediate();
    }
  }
}

void EndFrameCleanup() {
  auto& rt = runtime();
  // Closes the gaps in order: [A, null, C] becomes [A, C], and the slot of C goes from 2 to 1.
  if (rt.empty_slots > 0) {
    std::vector<Behaviour*> compact;
    compact.reserve(rt.behaviours.size() - rt.empty_slots);
    for (Behaviour* b : rt.behaviours) {
      if (!b) continue;
      BehaviourAccess::ResetSlot(*b, compact.size());
      compact.push_back(b);
    }
    rt.behaviours.swap(compact);
    rt.empty_slots = 0;
  }
  // Moved out before freeing, so a destructor that reaches the graveyard does not change the
  // container being cleared.
  auto dead = std::move(rt.graveyard);
  rt.graveyard.clear();
  dead.clear();
}

void DestroyEverything() {
  auto& rt = runtime();
  auto scenes = rt.loaded_scenes;
  for (const auto& scene : scenes) DestroySceneObjects(*scene);
  DestroySceneObjects(*rt.persistent_scene);
  // Takes whatever the scenes' root lists did not cover. The erase ensures progress even if the
  // destroy leaves the entry in the table.
  while (!rt.objects.empty()) {
    auto go = rt.objects.begin()->second;
    go->DestroyImmediate();
    rt.objects.erase(go->GetInstanceID());
  }
}

}  // namespace detail

void Destroy(Object* object) {
  if (!object || object->IsDestroyed()) return;
  if (dynamic_cast<Transform*>(object)) {
    Log::Error("Destroying the transform component is not allowed; destroy its GameObject instead.");
    return;
  }
  auto shared = object->weak_from_this().lock();
  if (!shared) {
    // Not held by a shared_ptr, so there is nothing to keep it alive until the frame ends.
    object->DestroyImmediate();
    return;
  }
  auto& rt = detail::runtime();
  // The id set makes a repeated Destroy harmless: the second insert fails and nothing more is
  // queued.
  if (rt.pending_destroy_ids.insert(object->GetInstanceID()).second) rt.pending_destroys.push_back(std::move(shared));
}

void DestroyImmediate(Object* object) {
  if (!object || object->IsDestroyed()) return;
  if (dynamic_cast<Transform*>(object)) {
    Log::Error("Destroying the transform component is not allowed; destroy its GameObject instead.");
    return;
  }
  object->DestroyImmediate();
}

std::size_t PendingDestroyCount() { return detail::runtime().pending_destroys.size(); }

void ResetEngine() {
  auto& rt = detail::runtime();
  ORV_DEBUG_ASSERT(!rt.in_frame, "the engine is reset between frames");
  WorkerPool::WaitDefaultPoolIdle();
  // From here on SendDestroy delivers nothing, so the teardown below runs no Destroy handlers.
  rt.silent_teardown = true;
  rt.in_frame = false;
  rt.scheduler.Clear();
  // Frames of detached tasks own their requests: freeing them aborts those first.
  detail::DestroyDetachedTasks();
  WebRequest::AbortAll();
  detail::DestroyEverything();
  rt.pending_destroys.clear();
  rt.pending_destroy_ids.clear();
  rt.pending_loads.clear();
  // Holds raw pointers, so it is emptied before EndFrameCleanup frees the objects behind them.
  rt.pending_start.clear();
  detail::EndFrameCleanup();
  rt.behaviours.clear();
  rt.empty_slots = 0;
  for (const auto& scene : rt.loaded_scenes) SceneAccess::MarkUnloaded(*scene);
  rt.loaded_scenes.clear();
  rt.registered_scenes.clear();
  rt.scene_loaded.RemoveAllListeners();
  rt.build_target = nullptr;
  rt.time = detail::TimeState{};
  detail::ResetInput();
  Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight);
  rt.unhandled_exceptions = 0;
  // The handle counter is not reset, so the new scenes get handles different from those of the old
  // ones.
  detail::CreateStartScenes(rt);
  MainThreadQueue::Clear();
  MainThreadQueue::SetMainThreadToCurrent();
  Application::ResetQuit();
  rt.silent_teardown = false;
}

}  // namespace engine
