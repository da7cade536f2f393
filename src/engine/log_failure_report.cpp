/*
 * Counts failures and limits how often they are printed.
 */
#include "engine/log_failure_report.h"

#include <string>

namespace engine {

void LogFailureReport::Failed(std::string_view operation, std::string_view what, Clock::time_point now) {
  const std::uint64_t number = count_.fetch_add(1, std::memory_order_relaxed) + 1;
  ++unreported_;
  // Failures at 0, 0.3, 0.6 and 1.2 seconds print two lines: #1 with failures[1], then #4 with
  // failures[3]. The flag lets the first through whatever the clock reads.
  if (reported_ && now - last_ < kQuietTime) return;
  std::string line = "[*** LOG ERROR #" + std::to_string(number) + " ***] ";
  line.append(operation).append(" failures[").append(std::to_string(unreported_)).append("] error[");
  line.append(what).append("]\n");
  // Nothing is left to tell when stderr itself fails.
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
  reported_ = true;
  last_ = now;
  unreported_ = 0;
}

}  // namespace engine
