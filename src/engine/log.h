#pragma once
// The engine's log: four channels (debug, info, warning, error) fanned out to
// sinks. Debug lines are the searching that precedes a find (every folder
// probed); sinks skip them unless asked.
// Safe to call from any thread; a failing sink never takes the caller down:
// its failure is counted and told on stderr (log_failure_report.h).

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

std::string_view LogLevelName(LogLevel level);

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Called with the sink's own lock held by Log, never concurrently. A sink
  // that could not write the line throws; the other sinks still get it.
  virtual void Write(LogLevel level, std::string_view line) = 0;
  virtual void Flush() {}
};

// Writes "LEVEL: line" to stderr for lines of min_level and above.
class StderrSink final : public LogSink {
 public:
  explicit StderrSink(LogLevel min_level = LogLevel::Info) : min_level_(min_level) {}
  void Write(LogLevel level, std::string_view line) override;
  void Flush() override;

 private:
  LogLevel min_level_;
};

// Appends "LEVEL: line\n" to a file for lines of min_level and above, flushed
// after every line so a crash loses nothing. Every write to a file that did not
// open, and every short write or flush, is a failure.
class FileSink final : public LogSink {
 public:
  explicit FileSink(const std::string& path, LogLevel min_level = LogLevel::Info);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  bool IsOpen() const { return file_ != nullptr; }
  void Write(LogLevel level, std::string_view line) override;
  // A line of another kind than the log's ("PRINT: ..."), in the same file.
  void WriteLine(std::string_view line);
  void Flush() override;

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  LogLevel min_level_;
  int open_error_ = 0;
};

// Keeps lines in memory so tests can read them back.
class MemorySink final : public LogSink {
 public:
  struct Entry {
    LogLevel level;
    std::string line;
  };
  void Write(LogLevel level, std::string_view line) override;
  std::vector<Entry> Entries() const;
  std::vector<std::string> Lines(LogLevel level) const;
  bool Contains(LogLevel level, std::string_view line) const;
  bool ContainsSubstring(std::string_view part) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

class Log {
 public:
  static void Debug(std::string_view line) { Write(LogLevel::Debug, line); }
  static void Info(std::string_view line) { Write(LogLevel::Info, line); }
  static void Warning(std::string_view line) { Write(LogLevel::Warning, line); }
  static void Error(std::string_view line) { Write(LogLevel::Error, line); }
  static void Write(LogLevel level, std::string_view line);

  static void AddSink(std::shared_ptr<LogSink> sink);
  static void RemoveSink(const std::shared_ptr<LogSink>& sink);
  static void ClearSinks();
  static void FlushAll();

  // Failures of sinks since the process started (log_failure_report.h);
  // SinkFailed counts one that a sink's owner met outside Write.
  static std::uint64_t SinkFailures();
  static void SinkFailed(std::string_view operation, std::string_view what);
};

}  // namespace engine
