// Animation for scripts: the engine's animator (table "Engine") and the
// behaviour that switches it off at the end of an animation.

#include <string>

#include "binding/namespace.h"
#include "engine/animator.h"
#include "exposure/ComponentTypes.h"
#include "exposure/Exposure.h"
#include "lua/AnimaEvents.h"

namespace exposure {

// Publishes the state info as a read-only view and the animator with its operations. A script gets
// the info from GetCurrentAnimatorStateInfo; no constructor is registered for it here.
void RegisterEngineAnimation(const Env& env) {
  binding::Namespace ns(env, "Engine");
  using engine::AnimatorStateInfo;
  ns.Class<AnimatorStateInfo>("AnimatorStateInfo")
      .FieldReadOnly("length", &AnimatorStateInfo::length)
      .FieldReadOnly("loop", &AnimatorStateInfo::loop)
      .FieldReadOnly("normalizedTime", &AnimatorStateInfo::normalizedTime)
      .Method("IsName", [](const AnimatorStateInfo& i, std::string name) { return i.IsName(name); });

  using engine::Animator;
  auto animator = ns.Class<Animator>("Animator");
  // Default arguments are not part of a callable's signature, so each shorter call has its own
  // overload. AddState with a name and a length leaves loop to the animator's default, and Play
  // without a time does the same for normalizedTime.
  animator.Method("AddState", [](Animator& a, std::string name, float length) { return a.AddState(name, length); })
      .Method("AddState",
              [](Animator& a, std::string name, float length, bool loop) { return a.AddState(name, length, loop); })
      .Method("HasState", [](const Animator& a, std::string name) { return a.HasState(name); })
      .Method("AddEvent", [](Animator& a, std::string state, float time,
                             std::string functionName) { return a.AddEvent(state, time, std::move(functionName)); })
      .Method("Play", [](Animator& a, std::string state) { return a.Play(state); })
      .Method("Play",
              [](Animator& a, std::string state, float normalizedTime) { return a.Play(state, normalizedTime); })
      .Method("GetCurrentAnimatorStateInfo", &Animator::GetCurrentAnimatorStateInfo)
      .Property("speed", &Animator::speed, [](Animator& a, float speed) { a.SetSpeed(speed); });
  // The class object is kept in a variable because tagging is a separate call made after the
  // members are registered.
  TagComponentClass(animator, true);
}

// Uses the root namespace, without a table name, so scripts find AnimaEvents outside "Engine".
void RegisterAnimaEvents(const Env& env) {
  auto events = binding::Namespace(env).Class<AnimaEvents>("AnimaEvents");
  events.Method("EndAnim", &AnimaEvents::EndAnim);
  TagComponentClass(events, true);
}

}  // namespace exposure
