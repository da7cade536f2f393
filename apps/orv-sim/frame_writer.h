#pragma once
// Draws a shot's table with the demo's art after each call and writes the
// frames as PNG files: DIR/frame_00000.png for the start, then one per call.

#include <cstdint>
#include <filesystem>
#include <string>

#include "TableScene.h"
#include "billiards/BallLists.h"

namespace orvsim {

class FrameWriter {
 public:
  // Creates the folder and the scene; sets TableData's view settings, so
  // balls created afterwards get their views.
  explicit FrameWriter(std::filesystem::path folder);

  bool Ready() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  // Repaints every ball and writes frame number `call`; false with Error() set on failure.
  bool Write(std::int64_t call, const Billiards::LogicalBallList& balls);

 private:
  std::filesystem::path folder_;
  demoart::TableScene scene_;
  std::string error_;
};

}  // namespace orvsim
