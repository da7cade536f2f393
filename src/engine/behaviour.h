#pragma once
// A component that receives the engine's calls.
//
// Awake runs once, when the behaviour is on an active object: at once when it
// is added to one, otherwise when its object becomes active. Start runs once,
// at the start of the first frame in which the behaviour is awake, enabled and
// active, so always before its first FixedUpdate and Update. Update,
// LateUpdate and FixedUpdate need the behaviour started, enabled and active.
// Pause, focus and quit go to every awake behaviour on an active object,
// enabled or not. OnDestroy runs once, for awake behaviours only, while the
// object is still whole; after it no call reaches the behaviour.
//
// An exception thrown by a hook is written to the error log by the engine,
// which then goes on with the next behaviour.

#include <cstddef>
#include <string_view>

#include "engine/component.h"
#include "engine/notification.h"
#include "engine/sequence.h"

namespace engine {

namespace detail {
struct BehaviourAccess;
}

class Behaviour : public Component {
  ENGINE_OBJECT_TYPE(Behaviour, Component, "Engine.Behaviour")

 public:
  ~Behaviour() override;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool isActiveAndEnabled() const;
  bool awoken() const { return awoken_; }
  bool started() const { return started_; }

  // Delivers one engine call to this behaviour: the one place the hooks below
  // are called from. Does nothing once the behaviour is destroyed. Exceptions
  // from the hook reach the caller.
  void Notify(Notification notification, bool flag = false);

  // Step sequences owned by this behaviour. Starting one on an inactive
  // object is refused with an error line, as there is no frame to run it in.
  SequenceId StartSequence(Sequence sequence);
  void StopSequence(SequenceId id);
  void StopAllSequences();

  // A message by method name (an animation event): true when this behaviour
  // has a method of that name and ran it. Nothing once destroyed.
  bool ReceiveMessage(std::string_view method);

 protected:
  Behaviour() = default;

  virtual void Awake() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*has_focus*/) {}
  virtual void OnApplicationQuit() {}
  virtual void OnDestroy() {}
  // Runs the method a message names; false when there is none of that name.
  virtual bool OnMessage(std::string_view /*method*/) { return false; }

  void OnBeforeDestroy() override;
  void OnDestroyImmediate() override;

 private:
  friend struct detail::BehaviourAccess;
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool destroy_sent_ = false;
  std::size_t slot_ = kNoSlot;  // index in the engine's list of awake behaviours
};

}  // namespace engine
