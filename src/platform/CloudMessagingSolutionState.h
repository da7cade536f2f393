#pragma once
#include <cstdint>

// Where a cloud messaging solution is in its life; scripts see the values.
enum class CloudMessagingSolutionState : std::int32_t {
  NONE = -1,          // no solution, or the solution has been shut down
  NOT_READY = 0,      // created, initialisation not started
  NOT_AVAILABLE = 1,  // the service's dependency check failed
  CHECKING = 2,       // the dependency check is running
  INITIALIZING = 3,   // dependencies are fine; subscribing to the service
  INITIALIZED = 4,    // subscribed; messages and tokens are delivered
};
