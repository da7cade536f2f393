/*
 * Plays one named state at a time and sends the events its time passes. Play sets the starting
 * point, Advance moves through the state in steps that end at its length, and SendEvents sends
 * what lies within each step. Since a message can run code that changes this animator, both loops
 * work on copies and compare plays_ before and after.
 */
#include "engine/animator.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/time.h"

namespace engine {
namespace {

// Passes of a looping state one Advance walks through event by event; a
// longer jump skips the passes between.
constexpr int kMaxPassesPerAdvance = 64;

}  // namespace

// The pointer can go stale once AddState appends to states_.
Animator::State* Animator::Find(std::string_view name) {
  for (auto& state : states_)
    if (state.name == name) return &state;
  return nullptr;
}

const Animator::State* Animator::Find(std::string_view name) const { return const_cast<Animator*>(this)->Find(name); }

bool Animator::AddState(const std::string& name, float length, bool loop) {
  // The negated comparison refuses NaN too. A length above 0 keeps the later divisions by it
  // defined.
  if (name.empty() || !(length > 0.0f) || !std::isfinite(length)) {
    Log::Error(fmt::format("Animator.AddState state[{}] length[{}] error[a state needs a name and a length above 0]",
                           name, length));
    return false;
  }
  if (State* state = Find(name)) {
    state->length = length;
    state->loop = loop;
    // Events past a shortened end move to the new end; taking the minimum leaves them in time
    // order.
    for (auto& event : state->events) event.time = std::min(event.time, length);
    return true;
  }
  states_.push_back({name, length, loop, {}});
  return true;
}

bool Animator::HasState(std::string_view name) const { return Find(name) != nullptr; }

bool Animator::AddEvent(std::string_view stateName, float time, std::string functionName) {
  State* state = Find(stateName);
  if (!state || functionName.empty() || !std::isfinite(time)) {
    Log::Error(fmt::format("Animator.AddEvent state[{}] function[{}] error[{}]", stateName, functionName,
                           state ? "an event needs a function name and a time" : "no such state"));
    return false;
  }
  Event event{std::clamp(time, 0.0f, state->length), std::move(functionName)};
  // upper_bound places an event after those of equal time, so these are sent in the order they
  // were added.
  auto at = std::upper_bound(state->events.begin(), state->events.end(), event.time,
                             [](float t, const Event& e) { return t < e.time; });
  state->events.insert(at, std::move(event));
  return true;
}

bool Animator::Play(std::string_view stateName, float normalizedTime) {
  const State* state = Find(stateName);
  if (!state) {
    Log::Warning(fmt::format("Animator.Play state[{}] error[the animator has no such state]", stateName));
    return false;
  }
  current_ = state->name;
  const float start = std::isfinite(normalizedTime) ? std::clamp(normalizedTime, 0.0f, 1.0f) : 0.0f;
  local_ = start * state->length;
  loops_ = 0;
  at_start_ = local_ == 0.0f;
  ++plays_;
  return true;
}

// Before the first Play, current_ is empty and matches no state, as AddState refuses empty names,
// so the defaults are returned. Two finished passes and half of a third give a normalizedTime of
// 2.5.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo() const {
  AnimatorStateInfo info;
  if (const State* state = Find(current_)) {
    info.name = state->name;
    info.length = state->length;
    info.loop = state->loop;
    info.normalizedTime = static_cast<float>(loops_) + local_ / state->length;
  }
  return info;
}

void Animator::SendEvents(const State& state, float from, float to) {
  // Copied: a method may add events or states.
  const std::vector<Event> events = state.events;
  const std::uint64_t plays = plays_;
  for (const Event& event : events) {
    // The lower bound is exclusive so that an event at 0.5, sent by a step from 0.2 to 0.5, is not
    // sent again by the next step, which starts at 0.5.
    if (!(event.time > from || (at_start_ && event.time == from)) || event.time > to) continue;
    if (auto* go = gameObjectPtr()) go->SendMessage(event.function);
    // The method stopped the animator or played another state.
    if (IsDestroyed() || !enabled() || plays != plays_) return;
  }
}

void Animator::Advance(float seconds) {
  if (!(seconds >= 0.0f) || !std::isfinite(seconds)) return;
  for (int pass = 0; pass < kMaxPassesPerAdvance; ++pass) {
    const State* found = Find(current_);
    if (!found) return;
    const State state = *found;
    if (!state.loop && local_ >= state.length && !at_start_) return;  // ended
    const float step = std::min(seconds, state.length - local_);
    const float from = local_;
    local_ += step;
    seconds -= step;
    // A message that calls Play ends this Advance, so the seconds left over are not spent on the
    // newly started state.
    const std::uint64_t plays = plays_;
    SendEvents(state, from, local_);
    at_start_ = false;
    if (plays != plays_ || IsDestroyed() || !enabled()) return;
    if (local_ < state.length || !state.loop) return;
    // The next pass of a looping state starts with its events at time 0.
    local_ = 0.0f;
    ++loops_;
    at_start_ = true;
    if (seconds <= 0.0f) return;
  }
  // A jump over many passes: the passes between are skipped.
  if (const State* state = Find(current_); state && state->loop) {
    // With length 0.5 and 40.25 seconds from the start, 64 passes use 32 and the 8.25 left hold 16
    // more, so loops_ becomes 80 and local_ 0.25.
    const float passes = std::floor(seconds / state->length);
    loops_ += static_cast<int>(passes);
    local_ = seconds - passes * state->length;
    at_start_ = false;
  }
}

void Animator::Update() { Advance(Time::deltaTime() * speed_); }

}  // namespace engine
