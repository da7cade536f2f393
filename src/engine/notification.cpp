/*
 * Maps each notification to its hook name; the application and destroy ones gain an "On" prefix,
 * the others keep their enum name.
 */
#include "engine/notification.h"

namespace engine {

std::string_view NotificationName(Notification notification) {
  switch (notification) {
    case Notification::Awake: return "Awake";
    case Notification::Start: return "Start";
    case Notification::Update: return "Update";
    case Notification::LateUpdate: return "LateUpdate";
    case Notification::FixedUpdate: return "FixedUpdate";
    case Notification::ApplicationPause: return "OnApplicationPause";
    case Notification::ApplicationFocus: return "OnApplicationFocus";
    case Notification::ApplicationQuit: return "OnApplicationQuit";
    case Notification::Destroy: return "OnDestroy";
  }
  // No default case above, so compilers can warn when a new enumerator lacks a name.
  return "?";
}

}  // namespace engine
