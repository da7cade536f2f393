#include "lua/AnimaEvents.h"

#include "engine/game_object.h"

void AnimaEvents::Awake() { _animator = GetComponent<engine::Animator>(); }

void AnimaEvents::EndAnim() {
  // The animator may have gone with its object or been removed since.
  if (auto animator = _animator.lock(); animator && !animator->IsDestroyed()) animator->SetEnabled(false);
}

bool AnimaEvents::OnMessage(std::string_view method) {
  if (method != kEndAnimEvent) return false;
  EndAnim();
  return true;
}
