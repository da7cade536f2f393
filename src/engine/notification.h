#pragma once
// The engine's calls to behaviours, one value per call.

#include <string_view>

namespace engine {

enum class Notification {
  Awake,
  Start,
  Update,
  LateUpdate,
  FixedUpdate,
  ApplicationPause,  // flag: paused
  ApplicationFocus,  // flag: has focus
  ApplicationQuit,
  Destroy,
};

// The hook's name ("Update", "OnApplicationPause", "OnDestroy", ...).
std::string_view NotificationName(Notification notification);

}  // namespace engine
