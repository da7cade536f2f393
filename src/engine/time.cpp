/*
 * Reads and sets the clock values in the runtime's shared TimeState; nothing here advances them.
 * While in_fixed_step is set, the delta and time getters switch to the fixed clock, and the
 * unscaled and fixed getters do not.
 */
#include "engine/time.h"

#include <algorithm>
#include <chrono>

#include "engine/detail/runtime.h"

namespace engine {
namespace {
detail::TimeState& state() { return detail::runtime().time; }
}  // namespace

float Time::deltaTime() { return state().in_fixed_step ? state().fixed_delta : state().delta; }
float Time::unscaledDeltaTime() { return state().unscaled_delta; }
float Time::fixedDeltaTime() { return state().fixed_delta; }
// Zero or a negative value becomes 0.0001, so the step stays above zero.
void Time::SetFixedDeltaTime(float seconds) { state().fixed_delta = std::max(seconds, 1e-4f); }
float Time::maximumDeltaTime() { return state().maximum_delta; }
void Time::SetMaximumDeltaTime(float seconds) { state().maximum_delta = std::max(seconds, 1e-4f); }
float Time::timeScale() { return state().time_scale; }
// A negative scale becomes 0.
void Time::SetTimeScale(float scale) { state().time_scale = std::max(scale, 0.0f); }

float Time::time() { return static_cast<float>(state().in_fixed_step ? state().fixed_time : state().time); }
// Keeps the precision that the float version loses as the time grows.
double Time::timeAsDouble() { return state().in_fixed_step ? state().fixed_time : state().time; }
float Time::unscaledTime() { return static_cast<float>(state().unscaled_time); }
float Time::fixedTime() { return static_cast<float>(state().fixed_time); }

float Time::realtimeSinceStartup() {
  // steady_clock ignores changes to the system's date and time, and the time scale has no part in
  // it.
  std::chrono::duration<double> since = std::chrono::steady_clock::now() - state().started;
  return static_cast<float>(since.count());
}

int Time::frameCount() { return state().frame_count; }
bool Time::inFixedTimeStep() { return state().in_fixed_step; }

}  // namespace engine
