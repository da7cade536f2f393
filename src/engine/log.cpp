#include "engine/log.h"

#include <algorithm>
#include <cstdio>

namespace engine {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<LogSink>> sinks;
};

Registry& registry() {
  static Registry r;
  return r;
}

void WriteLevelLine(std::FILE* file, LogLevel level, std::string_view line) {
  std::string text;
  text.reserve(line.size() + 10);
  text.append(LogLevelName(level));
  text.append(": ");
  text.append(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), file);
}

}  // namespace

std::string_view LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warning: return "WARNING";
    case LogLevel::Error: return "ERROR";
  }
  return "?";
}

void StderrSink::Write(LogLevel level, std::string_view line) {
  if (level < min_level_) return;
  WriteLevelLine(stderr, level, line);
}

void StderrSink::Flush() { std::fflush(stderr); }

FileSink::FileSink(const std::string& path, LogLevel min_level)
    : file_(std::fopen(path.c_str(), "ab")), min_level_(min_level) {}

FileSink::~FileSink() {
  if (file_) std::fclose(file_);
}

void FileSink::Write(LogLevel level, std::string_view line) {
  if (!file_ || level < min_level_) return;
  WriteLevelLine(file_, level, line);
  std::fflush(file_);
}

void FileSink::WriteLine(std::string_view line) {
  if (!file_) return;
  // One write, so a log line from another thread cannot land inside it.
  std::string text(line);
  text.push_back('\n');
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fflush(file_);
}

void FileSink::Flush() {
  if (file_) std::fflush(file_);
}

void MemorySink::Write(LogLevel level, std::string_view line) {
  std::lock_guard lock(mutex_);
  entries_.push_back({level, std::string(line)});
}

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

void Log::Write(LogLevel level, std::string_view line) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (const auto& sink : r.sinks) {
    try {
      sink->Write(level, line);
    } catch (...) {
      // A broken sink must not turn a log call into a failure of the caller.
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
    }
  }
}

}  // namespace engine
