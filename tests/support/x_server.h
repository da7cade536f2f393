#pragma once
// For window tests: an Xvfb server on a display it picks itself, programs
// run on that display (child_process.h) and XWD screenshots read back.
//
//   XvfbServer x;
//   if (!x.ok()) GTEST_SKIP() << "Xvfb cannot start: " << x.error();
//   ChildProcess player(ORV_PLAYER_EXE, {...}, {{"DISPLAY", x.display()}});
//
// Both children die with the test process and are stopped when their
// objects go.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "engine/color32.h"
#include "test_support.h"

namespace orv::test {

class XvfbServer {
 public:
  // A screen of width × height at 24 bits.
  explicit XvfbServer(int width = 1280, int height = 1024);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool ok() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  // ":N"
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

struct XImageFile {
  int width = 0;
  int height = 0;
  std::vector<engine::Color32> pixels;  // top row first, alpha 255
};
// A file written by `xwd` (ZPixmap, 24 or 32 bits a pixel); the reason in `error` otherwise.
std::optional<XImageFile> ReadXwd(const std::filesystem::path& path, std::string& error);

// Runs `program args` with DISPLAY set and returns its standard output (trimmed); none when it fails.
std::optional<std::string> RunOnDisplay(const std::string& display, const std::string& program,
                                        const std::vector<std::string>& args);

}  // namespace orv::test
