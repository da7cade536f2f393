#pragma once
// The progress of `orv-player update` on stderr: one line redrawn in place on
// a terminal, otherwise a line each time another tenth is done.

#include <cstdint>
#include <cstdio>

namespace orvplayer {

class UpdateProgress {
 public:
  explicit UpdateProgress(std::FILE* out);
  void Show(std::int64_t doneBytes, std::int64_t totalBytes, std::int64_t doneFiles);
  // Ends a redrawn line.
  void Done();

 private:
  std::FILE* out_;
  bool terminal_;
  int last_tenth_ = -1;
  int last_percent_ = -1;
  bool drawn_ = false;
};

}  // namespace orvplayer
