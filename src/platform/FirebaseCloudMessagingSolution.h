#pragma once
// Cloud messaging through the installed push service
// (orv::push::PushMessagingService). Its lines go straight to the engine's
// log, so the logging switches do not silence them. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ICloudMessagingSolution.h"
#include "platform/push/PushMessagingService.h"

class FirebaseCloudMessagingSolution final : public ICloudMessagingSolution,
                                             public std::enable_shared_from_this<FirebaseCloudMessagingSolution> {
 public:
  static constexpr std::string_view solutionName = "Firebase";

  FirebaseCloudMessagingSolution() = default;
  ~FirebaseCloudMessagingSolution() override;

  void InitSolution(const std::shared_ptr<LuaCloudMessagingBehaviour>& behaviour, InitCallback initCallback) override;
  CloudMessagingSolutionState GetSolutionState() const override { return currentState; }
  std::string GetSolutionName() const override { return std::string(solutionName); }
  std::optional<std::string> GetSolutionToken() const override { return lastToken; }
  void OnDestroy() override;

 private:
  void InitializeFirebase();
  void OnTokenReceived(const void* sender, const orv::push::TokenReceivedEventArgs& token);
  void OnMessageReceived(const void* sender, const orv::push::MessageReceivedEventArgs& e);
  void RemoveHandlers();

  std::weak_ptr<LuaCloudMessagingBehaviour> behaviour;
  CloudMessagingSolutionState currentState = CloudMessagingSolutionState::NOT_READY;
  std::optional<std::string> lastToken;

  // The service the handlers were added to, and their ids.
  std::shared_ptr<orv::push::PushMessagingService> service_;
  orv::push::PushMessagingService::HandlerId messageHandler_ = 0;
  orv::push::PushMessagingService::HandlerId tokenHandler_ = 0;
};
