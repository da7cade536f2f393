#pragma once
// The least animator a game's scripts and animation events need: named
// states, each with a length in seconds and whether it loops, one state
// playing at a time, and animation events, each a method name sent to the
// object's behaviours (GameObject::SendMessage) when the state's time passes
// the event's time. An event at the state's length is its end-of-animation
// event: a state that does not loop stops there, and its end event runs once.
// Time advances by Time.deltaTime times speed in Update, so only while the
// animator is enabled and its object active.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/behaviour.h"

namespace engine {

struct AnimatorStateInfo {
  std::string name;
  float length = 0.0f;
  bool loop = false;
  // Time in the state over its length: 1 at the end; loops count up past 1.
  float normalizedTime = 0.0f;
  bool IsName(std::string_view state) const { return !name.empty() && name == state; }
};

class Animator final : public Behaviour {
  ENGINE_OBJECT_TYPE(Animator, Behaviour, "Engine.Animator")

 public:
  Animator() = default;

  // Adds a state, or changes the length and looping of one there. A length
  // that is not positive (or not a number) is refused with an error line.
  bool AddState(const std::string& name, float length, bool loop = false);
  bool HasState(std::string_view name) const;
  // An event of the state at `time` seconds into it (clamped to the length).
  bool AddEvent(std::string_view state, float time, std::string functionName);

  // Starts a state from a point of its length (0 the start, 1 the end). An
  // unknown state is refused with a warning line and changes nothing.
  bool Play(std::string_view state, float normalizedTime = 0.0f);
  AnimatorStateInfo GetCurrentAnimatorStateInfo() const;

  float speed() const { return speed_; }
  void SetSpeed(float speed) { speed_ = speed; }

  // Moves the playing state by `seconds` and sends the events passed; what
  // Update does with the frame's time.
  void Advance(float seconds);

 protected:
  void Update() override;

 private:
  struct Event {
    float time;
    std::string function;
  };
  struct State {
    std::string name;
    float length;
    bool loop;
    std::vector<Event> events;
  };
  State* Find(std::string_view name);
  const State* Find(std::string_view name) const;
  // Sends the events with from < time <= to, in time order.
  void SendEvents(const State& state, float from, float to);

  std::vector<State> states_;
  std::string current_;
  float local_ = 0.0f;       // seconds into the current pass of the state
  int loops_ = 0;            // passes finished (looping states)
  bool at_start_ = false;    // the events at time 0 of this pass are still to come
  std::uint64_t plays_ = 0;  // counts Play calls, so a message that plays another state ends the pass
  float speed_ = 1.0f;
};

}  // namespace engine
