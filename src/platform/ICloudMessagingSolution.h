#pragma once
// A push messaging solution that a LuaCloudMessagingBehaviour holds.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/CloudMessagingSolutionState.h"

class LuaCloudMessagingBehaviour;

class ICloudMessagingSolution {
 public:
  // Called once with the outcome of InitSolution.
  using InitCallback = std::function<void(CloudMessagingSolutionState state, const std::string& msg)>;

  virtual ~ICloudMessagingSolution() = default;

  // `behaviour` receives the token and message events; the solution does not keep it alive.
  virtual void InitSolution(const std::shared_ptr<LuaCloudMessagingBehaviour>& behaviour,
                            InitCallback initCallback) = 0;
  virtual CloudMessagingSolutionState GetSolutionState() const = 0;
  virtual std::string GetSolutionName() const = 0;
  // The last token received, or none.
  virtual std::optional<std::string> GetSolutionToken() const = 0;
  // Shuts the solution down: no more events.
  virtual void OnDestroy() = 0;
};
