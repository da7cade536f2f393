#pragma once
// What the log does when one of its sinks fails (a full disk under the log
// file, a closed stderr, a sink that throws): the failure is counted and told
// on stderr, at most once a second so a broken sink cannot flood it, and the
// caller's log call carries on. Modelled on spdlog's default error handler.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace engine {

class LogFailureReport {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kQuietTime = std::chrono::seconds(1);

  explicit LogFailureReport(std::FILE* out = stderr) : out_(out) {}

  // Counts one failure and writes
  //   "[*** LOG ERROR #<n> ***] LogSink.Write failures[<since the last line>] error[<what>]"
  // unless a line went out less than kQuietTime before now. The caller
  // serialises calls (Log holds its lock).
  void Failed(std::string_view operation, std::string_view what, Clock::time_point now = Clock::now());

  // Every failure counted, written or not.
  std::uint64_t count() const { return count_.load(std::memory_order_relaxed); }

 private:
  std::FILE* out_;
  std::atomic<std::uint64_t> count_{0};
  std::uint64_t unreported_ = 0;
  bool reported_ = false;
  Clock::time_point last_{};
};

}  // namespace engine
