/*
 * Formats log lines and hands them to every registered sink. Log's static functions share one
 * registry whose mutex is held while sinks write or flush, so sinks run one at a time and in the
 * order they were added. The stderr and file sinks signal trouble by throwing; Log catches it per
 * sink and passes the text to the shared failure report, then goes on to the next sink. MemorySink
 * has its own mutex because its readers do not go through Log.
 */
#include "engine/log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <system_error>

#include "engine/exception_text.h"
#include "engine/log_failure_report.h"

namespace engine {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<LogSink>> sinks;
  // Updated under the mutex; only its atomic count is read without it.
  LogFailureReport failures;
};

Registry& registry() {
  // Built on first use, so a log call made during another file's static initialisation finds it
  // ready.
  static Registry r;
  return r;
}

[[noreturn]] void ThrowErrno(const char* call) { throw std::system_error(errno, std::generic_category(), call); }

void WriteLevelLine(std::FILE* file, LogLevel level, std::string_view line) {
  std::string text;
  // Ten covers the longest addition: "WARNING" (7), ": " (2) and the newline (1).
  text.reserve(line.size() + 10);
  text.append(LogLevelName(level));
  text.append(": ");
  text.append(line);
  text.push_back('\n');
  // The whole line goes out in one call, and a short count is treated as a failure.
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) ThrowErrno("fwrite");
}

void FlushFile(std::FILE* file) {
  if (std::fflush(file) != 0) ThrowErrno("fflush");
}

}  // namespace

std::string_view LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warning: return "WARNING";
    case LogLevel::Error: return "ERROR";
  }
  // Reached only by a value cast from outside the enum.
  return "?";
}

void StderrSink::Write(LogLevel level, std::string_view line) {
  // Relies on the enum's order: with a minimum of Warning, Debug and Info are dropped.
  if (level < min_level_) return;
  WriteLevelLine(stderr, level, line);
}

void StderrSink::Flush() { FlushFile(stderr); }

FileSink::FileSink(const std::string& path, LogLevel min_level)
    : path_(path), file_(std::fopen(path.c_str(), "ab")), min_level_(min_level) {
  // Kept now because later calls overwrite errno; each Write then throws with the reason the open
  // failed.
  if (!file_) open_error_ = errno;
}

FileSink::~FileSink() {
  if (file_) std::fclose(file_);
}

void FileSink::Write(LogLevel level, std::string_view line) {
  if (level < min_level_) return;
  if (!file_) throw std::system_error(open_error_, std::generic_category(), "fopen " + path_);
  WriteLevelLine(file_, level, line);
  FlushFile(file_);
}

void FileSink::WriteLine(std::string_view line) {
  // Called by its owner rather than the log, so it reports its own failures.
  try {
    if (!file_) throw std::system_error(open_error_, std::generic_category(), "fopen " + path_);
    // One write, so a log line from another thread cannot land inside it.
    std::string text(line);
    text.push_back('\n');
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) ThrowErrno("fwrite");
    FlushFile(file_);
  } catch (...) {
    Log::SinkFailed("FileSink.WriteLine", ExceptionText(std::current_exception()));
  }
}

void FileSink::Flush() {
  // A file that did not open has nothing to flush, so this stays quiet and leaves the report to
  // the writes.
  if (file_) FlushFile(file_);
}

void MemorySink::Write(LogLevel level, std::string_view line) {
  std::lock_guard lock(mutex_);
  entries_.push_back({level, std::string(line)});
}

// Returns a copy made under the lock, so a caller can walk it while other threads keep logging.
std::vector<MemorySink::Entry> MemorySink::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

std::vector<std::string> MemorySink::Lines(LogLevel level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : entries_)
    if (e.level == level) out.push_back(e.line);
  return out;
}

bool MemorySink::Contains(LogLevel level, std::string_view line) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.level == level && e.line == line; });
}

bool MemorySink::ContainsSubstring(std::string_view part) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.line.find(part) != std::string::npos; });
}

void MemorySink::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

// The lock is held across the sinks' writes and is not recursive, so a sink must not log from
// inside its own Write.
void Log::Write(LogLevel level, std::string_view line) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (const auto& sink : r.sinks) {
    try {
      sink->Write(level, line);
    } catch (...) {
      // A broken sink must not turn a log call into a failure of the caller.
      r.failures.Failed("LogSink.Write", ExceptionText(std::current_exception()));
    }
  }
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.sinks.push_back(std::move(sink));
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Compares by pointer: a sink added twice loses both entries, and one that was never added
  // changes nothing.
  r.sinks.erase(std::remove(r.sinks.begin(), r.sinks.end(), sink), r.sinks.end());
}

void Log::ClearSinks() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.sinks.clear();
}

void Log::FlushAll() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (const auto& sink : r.sinks) {
    try {
      sink->Flush();
    } catch (...) {
      r.failures.Failed("LogSink.Flush", ExceptionText(std::current_exception()));
    }
  }
}

// Takes the registry lock itself, so it must not be called from a sink's Write or Flush while Log
// is running it.
void Log::SinkFailed(std::string_view operation, std::string_view what) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.failures.Failed(operation, what);
}

// Takes no lock, so it does not wait for a slow sink.
std::uint64_t Log::SinkFailures() { return registry().failures.count(); }

}  // namespace engine
