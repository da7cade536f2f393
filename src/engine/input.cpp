/*
 * Holds one shared pointer and key state and feeds it from a queue of events. Send checks an event
 * and appends it; ApplyQueuedInput later takes the whole queue, updates the state in order and
 * passes pointer events on to the event system. The query methods only read that state, so an
 * event that was merely sent does not show in them yet.
 */
#include "engine/input.h"

#include <array>
#include <cmath>
#include <set>
#include <utility>

#include "engine/event_system.h"

namespace engine {
namespace {

struct InputState {
  std::vector<InputEvent> queue;
  Vector2 pointer;
  bool held = false;
  bool pressed_this_frame = false;
  bool released_this_frame = false;
  // The transparent comparison lets count() take a string_view without building a string.
  std::set<std::string, std::less<>> keys_held;
  std::set<std::string, std::less<>> keys_down;
  std::set<std::string, std::less<>> keys_up;
};

InputState& State() {
  static InputState state;
  return state;
}

constexpr std::array<std::pair<InputEventKind, std::string_view>, 5> kKindNames{{
    {InputEventKind::PointerDown, "press"},
    {InputEventKind::PointerMove, "move"},
    {InputEventKind::PointerUp, "release"},
    {InputEventKind::KeyDown, "key_down"},
    {InputEventKind::KeyUp, "key_up"},
}};

bool IsPointer(InputEventKind kind) {
  return kind == InputEventKind::PointerDown || kind == InputEventKind::PointerMove ||
         kind == InputEventKind::PointerUp;
}

}  // namespace

std::string_view InputEventKindName(InputEventKind kind) {
  for (const auto& [k, name] : kKindNames)
    if (k == kind) return name;
  // Reached only for a value outside the enum, as the table covers all its kinds.
  return "move";
}

bool InputEventKindFromName(std::string_view name, InputEventKind& kind) {
  for (const auto& [k, n] : kKindNames)
    if (n == name) {
      kind = k;
      return true;
    }
  return false;
}

Vector3 Input::mousePosition() { return Vector3(State().pointer); }
bool Input::GetMouseButton(int button) { return button == 0 && State().held; }
bool Input::GetMouseButtonDown(int button) { return button == 0 && State().pressed_this_frame; }
bool Input::GetMouseButtonUp(int button) { return button == 0 && State().released_this_frame; }
bool Input::GetKey(std::string_view key) { return State().keys_held.count(key) > 0; }
bool Input::GetKeyDown(std::string_view key) { return State().keys_down.count(key) > 0; }
bool Input::GetKeyUp(std::string_view key) { return State().keys_up.count(key) > 0; }
bool Input::anyKey() { return State().held || !State().keys_held.empty(); }

bool Input::IsKeyName(std::string_view key) {
  if (key.empty() || key.size() > kMaxKeyNameLength) return false;
  // A byte above 127 fails either way: it is negative where char is signed and over 126 where it
  // is not.
  for (char c : key)
    if (c < 32 || c > 126 || (c >= 'A' && c <= 'Z')) return false;
  return true;
}

bool Input::Send(InputEvent event) {
  if (IsPointer(event.kind)) {
    if (!std::isfinite(event.position.x) || !std::isfinite(event.position.y)) return false;
    // Any key text the caller left in a pointer event is dropped.
    event.key.clear();
  } else if (!IsKeyName(event.key)) {
    return false;
  }
  State().queue.push_back(std::move(event));
  return true;
}

std::size_t Input::PendingCount() { return State().queue.size(); }

namespace detail {

void ApplyQueuedInput() {
  InputState& s = State();
  // Cleared even when no events wait, so that the flags last one frame.
  s.pressed_this_frame = s.released_this_frame = false;
  s.keys_down.clear();
  s.keys_up.clear();
  // Taken first: a handler may send events, which wait for the next frame.
  std::vector<InputEvent> events = std::move(s.queue);
  // A moved-from vector is valid but not guaranteed to be empty.
  s.queue.clear();
  for (const InputEvent& e : events) {
    switch (e.kind) {
      case InputEventKind::PointerDown:
        // The state changes before the event system is called, so handlers already read the new
        // position and button.
        s.pointer = e.position;
        s.held = true;
        s.pressed_this_frame = true;
        EventSystem::PointerDown(e.position);
        break;
      case InputEventKind::PointerMove:
        s.pointer = e.position;
        EventSystem::PointerMove(e.position);
        break;
      case InputEventKind::PointerUp:
        s.pointer = e.position;
        // A release without a press sets no flag, though the event system still hears of it. A
        // press and a release in one batch leave held false and both flags true.
        if (s.held) s.released_this_frame = true;
        s.held = false;
        EventSystem::PointerUp(e.position);
        break;
      case InputEventKind::KeyDown:
        // insert() tells whether the key is new, so repeats of a held key do not count as fresh
        // presses.
        if (s.keys_held.insert(e.key).second) s.keys_down.insert(e.key);
        break;
      case InputEventKind::KeyUp:
        if (s.keys_held.erase(e.key) > 0) s.keys_up.insert(e.key);
        break;
    }
  }
}

void ResetInput() {
  // The queue is part of the state, so pending events are dropped too.
  State() = InputState{};
  ResetEventSystem();
}

}  // namespace detail

}  // namespace engine
