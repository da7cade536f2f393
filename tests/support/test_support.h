#pragma once
// Small fixtures shared by every suite: real temp folders, captured log lines,
// paths into the source tree.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/log.h"

namespace orv::test {

// A fresh folder under the system temp dir, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "orv-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// Captures engine log lines for the lifetime of the object.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  engine::MemorySink& sink() { return *sink_; }
  std::vector<std::string> Errors() const { return sink_->Lines(engine::LogLevel::Error); }
  std::vector<std::string> Warnings() const { return sink_->Lines(engine::LogLevel::Warning); }
  std::vector<std::string> Infos() const { return sink_->Lines(engine::LogLevel::Info); }
  bool Has(engine::LogLevel level, std::string_view line) const { return sink_->Contains(level, line); }
  bool HasSubstring(std::string_view part) const { return sink_->ContainsSubstring(part); }

 private:
  std::shared_ptr<engine::MemorySink> sink_;
};

// A fixture whose tests start and end with a fresh engine
// (engine::ResetEngine), so no object, scene, sequence or queued task of one
// test reaches the next. Suites that run scripts use FreshGameTest
// (game_reset.h), which resets the Lua module and the current game as well.
class FreshEngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Absolute path of a file in the source tree (ORV_SOURCE_DIR overrides it).
std::filesystem::path SourcePath(std::string_view rel);
// Absolute path in the build tree (ORV_BINARY_DIR overrides it).
std::filesystem::path BinaryPath(std::string_view rel);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orv::test
