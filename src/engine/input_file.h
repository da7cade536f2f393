#pragma once
// Recorded input: one JSON object a line, the frame that applies it, the
// event's kind and its screen position or key (engine/input.h):
//
//   {"frame": 120, "kind": "press", "x": 450, "y": 250}
//   {"frame": 121, "kind": "move", "x": 470.5, "y": 250}
//   {"frame": 122, "kind": "release", "x": 470.5, "y": 250}
//   {"frame": 130, "kind": "key_down", "key": "space"}
//
// Frames count from 1 (the player's first frame); blank lines are skipped.
// The file is outside input: its size, each line's length, the number of
// events and every value are bounded, and a line that is not exactly such
// an object is an error naming the line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.h"

namespace engine {

struct TimedInputEvent {
  int frame = 1;
  InputEvent event;
};

struct InputFileLimits {
  std::size_t maxBytes = 64u << 20;
  std::size_t maxLineBytes = 1024;
  std::size_t maxEvents = 1'000'000;
  // Screen positions beyond this many pixels from the origin are refused.
  double maxCoordinate = 1e6;
};

// The events in frame order (a file's lines in any order; equal frames keep
// the file's order). None, with the reason in `error` ("line 3: ..."), for
// text that is not an input file.
std::optional<std::vector<TimedInputEvent>> ParseInputEvents(std::string_view text, std::string& error,
                                                             const InputFileLimits& limits = {});
// Reads and parses a file; the error names the file's problem.
std::optional<std::vector<TimedInputEvent>> ReadInputFile(const std::string& path, std::string& error,
                                                          const InputFileLimits& limits = {});
// One line of the format (without the newline), as a window records it.
std::string FormatInputEvent(const TimedInputEvent& event);

// Hands recorded events to the input frame by frame.
class InputPlayback {
 public:
  explicit InputPlayback(std::vector<TimedInputEvent> events) : events_(std::move(events)) {}
  // Sends every event of `frame` (and any earlier one not sent yet).
  void SendUpTo(int frame);
  bool finished() const { return next_ >= events_.size(); }

 private:
  std::vector<TimedInputEvent> events_;
  std::size_t next_ = 0;
};

}  // namespace engine
