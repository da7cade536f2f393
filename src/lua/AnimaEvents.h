#pragma once
// Switches its object's animator off at the end of an animation: an
// animation event "EndAnim" placed at the end of a state calls EndAnim.

#include <memory>
#include <string_view>

#include "engine/animator.h"
#include "engine/behaviour.h"

class AnimaEvents : public engine::Behaviour {
  ENGINE_OBJECT_TYPE(AnimaEvents, engine::Behaviour, "AnimaEvents")

 public:
  static constexpr std::string_view kEndAnimEvent = "EndAnim";

  // Disables the animator cached at wake-up, if there was one.
  void EndAnim();

 protected:
  void Awake() override;
  bool OnMessage(std::string_view method) override;

 private:
  std::weak_ptr<engine::Animator> _animator;
};
