#pragma once
// `--shots DIR`: the main camera's composited frames kept as
// DIR/frame_NNNNN.png (NNNNN the frame's number), every Nth from the first
// frame that draws anything, written by the engine's frame writer on a
// thread of its own, with a progress line on stderr.
//
// DIR is made when missing (its parent must exist). A DIR that holds only
// the frames of an earlier run is refused unless `force`, which removes
// them; a DIR that holds anything else is refused.

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/color32.h"
#include "engine/frame_writer.h"

namespace orvplayer {

class FrameShots {
 public:
  // Checks and prepares DIR; the reason, for a one-line error, otherwise.
  static std::optional<std::string> PrepareFolder(const std::string& dir, bool force);

  FrameShots(std::string dir, int every, std::FILE* progress);
  ~FrameShots();

  // Whether the frame numbered `frame` is one to keep, given whether it draws anything.
  bool Wants(int frame, bool drawn);
  void Keep(int frame, std::vector<engine::Color32> pixels, int width, int height);
  // Waits for the writer; the first failure, if any.
  std::optional<std::string> Finish();
  std::optional<std::string> error() const { return writer_.error(); }

 private:
  void ShowProgress(bool last);

  std::string dir_;
  int every_;
  int first_ = -1;  // the first frame that drew anything
  std::FILE* progress_;
  bool terminal_;
  std::chrono::steady_clock::time_point last_shown_{};
  engine::FrameWriter writer_;
  bool finished_ = false;
};

}  // namespace orvplayer
