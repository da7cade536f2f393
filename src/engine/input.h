#pragma once
// Pointer and key input as the engine delivers it.
//
// Input arrives as events (a recorded input file, a window, scripts) queued
// with Input::Send; at the start of each frame, after Start and before the
// fixed steps, the player applies the queued events in order: each updates
// the state read below and the pointer's are handed to the event system
// (engine/event_system.h), which calls the pointer handlers of the object
// under the pointer. The per-frame flags (GetMouseButtonDown, GetKeyUp, ...)
// hold for the frame that applied the event.
//
// Screen positions are pixels of the screen (engine/screen.h) from its
// bottom-left corner, y up. There is one pointer, button 0 (a touch or the
// left mouse button). Keys go by name: lower-case letters and digits,
// "space", "return", "escape", "tab", "backspace", "delete", "up", "down",
// "left", "right", "left shift", "f1" ... (IsKeyName lists the rule).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/vector3.h"

namespace engine {

enum class InputEventKind { PointerDown, PointerMove, PointerUp, KeyDown, KeyUp };

struct InputEvent {
  InputEventKind kind = InputEventKind::PointerMove;
  Vector2 position;  // pointer events
  std::string key;   // key events

  static InputEvent Pointer(InputEventKind kind, Vector2 position) { return {kind, position, {}}; }
  static InputEvent Key(InputEventKind kind, std::string key) { return {kind, {}, std::move(key)}; }
};

// "press", "move", "release", "key_down", "key_up": the kinds' names in input files and scripts.
std::string_view InputEventKindName(InputEventKind kind);
// False for a name that is none of those.
bool InputEventKindFromName(std::string_view name, InputEventKind& kind);

class Input {
 public:
  // Longest key name taken.
  static constexpr std::size_t kMaxKeyNameLength = 24;

  // The pointer's last position (z is 0).
  static Vector3 mousePosition();
  // Button 0 held, pressed this frame, released this frame; other buttons are never down.
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static bool GetKey(std::string_view key);
  static bool GetKeyDown(std::string_view key);
  static bool GetKeyUp(std::string_view key);
  // A key or the pointer is held.
  static bool anyKey();

  // Queues an event for the start of the next frame (of this frame, when
  // called before the frame's input was applied). Pointer positions must be
  // finite; key names must pass IsKeyName. False, queueing nothing, otherwise.
  static bool Send(InputEvent event);
  // Printable ASCII without upper-case letters, 1 to kMaxKeyNameLength characters.
  static bool IsKeyName(std::string_view key);
  static std::size_t PendingCount();
};

namespace detail {
// The frame's input: applies the queued events in order. Called by the player.
void ApplyQueuedInput();
void ResetInput();
}  // namespace detail

}  // namespace engine
