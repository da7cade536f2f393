/*
 * Routes engine calls to a behaviour's hooks and ties its sequences to its lifetime. StartSequence
 * passes this behaviour as the owner, and StopOwner later stops sequences by that same owner.
 * Notify and ReceiveMessage both drop calls once the behaviour is destroyed.
 */
#include "engine/behaviour.h"

#include <fmt/format.h>

#include "engine/detail/runtime.h"
#include "engine/game_object.h"
#include "engine/log.h"

namespace engine {

// Repeats the cleanup of OnDestroyImmediate for a behaviour freed without that call. After a
// normal destruction it runs a second time, so both calls must accept a behaviour that is already
// gone.
Behaviour::~Behaviour() {
  detail::BehaviourAccess::Unregister(*this);
  detail::runtime().scheduler.StopOwner(this);
}

bool Behaviour::isActiveAndEnabled() const {
  auto* go = gameObjectPtr();
  return enabled_ && go && go->activeInHierarchy();
}

void Behaviour::Notify(Notification notification, bool flag) {
  if (IsDestroyed()) return;
  switch (notification) {
    case Notification::Awake: Awake(); break;
    case Notification::Start: Start(); break;
    case Notification::Update: Update(); break;
    case Notification::LateUpdate: LateUpdate(); break;
    case Notification::FixedUpdate: FixedUpdate(); break;
    case Notification::ApplicationPause: OnApplicationPause(flag); break;
    case Notification::ApplicationFocus: OnApplicationFocus(flag); break;
    case Notification::ApplicationQuit: OnApplicationQuit(); break;
    case Notification::Destroy: OnDestroy(); break;
  }
}

SequenceId Behaviour::StartSequence(Sequence sequence) {
  auto* go = gameObjectPtr();
  if (!go || !go->activeInHierarchy()) {
    // A destroyed behaviour has no object here, so the message falls back to its own name; the id
    // 0 returned below means nothing was started.
    Log::Error(fmt::format("Sequence couldn't be started because the game object '{}' is inactive",
                           go ? go->GetName() : GetName()));
    return 0;
  }
  return engine::StartSequence(std::move(sequence), this);
}

bool Behaviour::ReceiveMessage(std::string_view method) { return !IsDestroyed() && OnMessage(method); }

void Behaviour::StopSequence(SequenceId id) { engine::StopSequence(id); }

void Behaviour::StopAllSequences() { detail::runtime().scheduler.StopOwner(this); }

void Behaviour::OnBeforeDestroy() { detail::BehaviourAccess::SendDestroy(*this); }

// The base call clears the object pointer, so it comes after the behaviour's own cleanup.
void Behaviour::OnDestroyImmediate() {
  detail::BehaviourAccess::Unregister(*this);
  detail::runtime().scheduler.StopOwner(this);
  Component::OnDestroyImmediate();
}

}  // namespace engine
