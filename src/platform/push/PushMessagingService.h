#pragma once
// The push messaging service as the cloud messaging solution uses it: a
// dependency check, message and token events, and a notification-permission
// request. Events are raised on the main thread only; the tasks end on any
// thread and continue on the main thread (PushTask).
//
// The service the process uses is installed once at start (the player's push
// channel).

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/push/PushMessage.h"
#include "platform/push/PushTask.h"

namespace orv::push {

enum class DependencyStatus {
  Available,
  UnavailableDisabled,
  UnavailableInvalid,
  UnavailableMissing,
  UnavailablePermission,
  UnavailableUpdating,
  UnavailableUpdaterequired,
  UnavailableOther,
};

class PushMessagingService {
 public:
  // The event's sender is the service itself.
  using MessageHandler = std::function<void(const void* sender, const MessageReceivedEventArgs& e)>;
  using TokenHandler = std::function<void(const void* sender, const TokenReceivedEventArgs& e)>;
  using HandlerId = std::uint64_t;

  virtual ~PushMessagingService() = default;

  virtual PushTask<DependencyStatus> CheckAndFixDependenciesAsync() = 0;
  // Adding a token handler hands it the current token, if there is one, in a
  // later frame, as the service does for a new subscriber.
  virtual HandlerId AddMessageReceived(MessageHandler handler) = 0;
  virtual void RemoveMessageReceived(HandlerId id) = 0;
  virtual HandlerId AddTokenReceived(TokenHandler handler) = 0;
  virtual void RemoveTokenReceived(HandlerId id) = 0;
  virtual PushTask<void> RequestPermissionAsync() = 0;

  // The installed service; without one, a service whose dependencies are missing. Main thread.
  static std::shared_ptr<PushMessagingService> Installed();
  static void Install(std::shared_ptr<PushMessagingService> service);
};

}  // namespace orv::push
