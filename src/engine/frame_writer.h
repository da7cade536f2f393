#pragma once
// Writes frames as PNG files on a thread of its own, so a run that keeps
// its frames does not wait for compression: the caller hands over the
// frame's pixels and goes on. At most `max_queued` frames wait; a caller
// that gets ahead by more waits for the oldest, so memory stays bounded.
// Frames are compressed at zlib level `compression_level` (1: fast) with
// one row filter, which keeps a 900 × 500 frame within a few milliseconds.
// The first failure (a file that cannot be written) is kept; later frames
// are dropped once one has failed.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/color32.h"

namespace engine {

class FrameWriter {
 public:
  struct Options {
    int compression_level = 1;
    std::size_t max_queued = 4;
  };

  explicit FrameWriter(Options options);
  FrameWriter() : FrameWriter(Options{}) {}
  // Writes what is queued, then stops.
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Queues width × height pixels (bottom row first) for `path`.
  void Write(std::string path, std::vector<Color32> pixels, int width, int height);
  // Waits until every queued frame is written (or has failed).
  void Finish();

  std::size_t written() const;
  // "cannot write [path]: reason" for the first frame that failed.
  std::optional<std::string> error() const;

 private:
  struct Frame {
    std::string path;
    std::vector<Color32> pixels;
    int width = 0;
    int height = 0;
  };
  void Run();

  Options options_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Frame> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::size_t written_ = 0;
  std::optional<std::string> error_;
  std::thread thread_;
};

// Writes one frame to `path` as PNG at the given zlib level; the reason on failure.
std::optional<std::string> WritePngFile(const std::string& path, const std::vector<Color32>& pixels, int width,
                                        int height, int compression_level);

}  // namespace engine
