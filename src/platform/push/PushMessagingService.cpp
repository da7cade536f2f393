/*
 * Holds the one push service of the process and falls back to a service that delivers nothing
 * while none is installed. The slot has no lock, so Install and Installed must not run at the same
 * time.
 */
#include "platform/push/PushMessagingService.h"

#include <utility>

namespace orv::push {
namespace {

// What the process has when no push service was set up: its dependencies are missing.
class AbsentService final : public PushMessagingService {
 public:
  PushTask<DependencyStatus> CheckAndFixDependenciesAsync() override {
    PushTask<DependencyStatus> task;
    task.SetResult(DependencyStatus::UnavailableMissing);
    return task;
  }
  // The handler is dropped without ever being called, and removing id 0 does nothing.
  HandlerId AddMessageReceived(MessageHandler) override { return 0; }
  void RemoveMessageReceived(HandlerId) override {}
  HandlerId AddTokenReceived(TokenHandler) override { return 0; }
  void RemoveTokenReceived(HandlerId) override {}
  PushTask<void> RequestPermissionAsync() override {
    PushTask<void> task;
    task.SetFaulted("no push service");
    return task;
  }
};

std::shared_ptr<PushMessagingService>& Slot() {
  static std::shared_ptr<PushMessagingService> service;
  return service;
}

}  // namespace

// Callers share ownership, so a service they hold outlives a later Install. Installing null brings
// the fallback back.
std::shared_ptr<PushMessagingService> PushMessagingService::Installed() {
  static const auto absent = std::make_shared<AbsentService>();
  return Slot() ? Slot() : absent;
}

void PushMessagingService::Install(std::shared_ptr<PushMessagingService> service) { Slot() = std::move(service); }

}  // namespace orv::push
