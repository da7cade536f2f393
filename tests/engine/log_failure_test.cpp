/*
 * Checks how logging copes when its own output fails. LogFailureReport is driven with made-up
 * times to test its counting and its limit on messages, then a throwing sink is put into the real
 * Log while stderr is redirected to a temporary file. File sinks are tried against paths that
 * cannot take a line, and must throw with the system's reason. The report writes to a C stream, so
 * the tests read its output back through LinesOf.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "engine/log.h"
#include "engine/log_failure_report.h"
#include "test_support.h"

namespace {

using engine::Log;
using engine::LogFailureReport;
using engine::LogLevel;
using namespace std::chrono_literals;

// Flushing pushes buffered text into the file before rewinding to read it from the start. Lines
// keep their newline, and one of 512 bytes or more would come back in several pieces.
std::vector<std::string> LinesOf(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::vector<std::string> lines;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, file)) lines.emplace_back(buffer);
  return lines;
}

// Everything written to fd 2 while the object lives.
class StderrCapture {
 public:
  // Descriptor 2 is duplicated before it is redirected, otherwise there would be nothing to put
  // back. The flush sends text already buffered to the old target, not into the capture.
  StderrCapture() : file_(std::tmpfile()), saved_(::dup(2)) {
    std::fflush(stderr);
    ::dup2(::fileno(file_), 2);
  }
  // Restore comes first so that stderr no longer points at the temporary file when it is closed.
  ~StderrCapture() {
    Restore();
    std::fclose(file_);
  }
  // Reading ends the capture: whatever is written to stderr afterwards goes to its usual place.
  std::vector<std::string> Lines() {
    Restore();
    return LinesOf(file_);
  }

 private:
  void Restore() {
    // A negative value marks stderr as already restored, so the destructor can run after Lines
    // without closing the descriptor twice.
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

class ThrowingSink final : public engine::LogSink {
 public:
  void Write(LogLevel, std::string_view) override { throw std::runtime_error("the sink is broken"); }
};

// A message is due when a full second has passed since the last one, and its failures[] number
// counts those since then. The first failure is told at once. The next three stay silent, and the
// fifth, exactly one second later, reports 4. The sixth is silent again, and the seventh reports
// 2. Passing the times in means that the test never waits.
TEST(LogFailureTest, FailuresAreAllCountedButToldAtMostOnceASecond) {
  std::FILE* out = std::tmpfile();
  LogFailureReport report(out);
  const auto t0 = LogFailureReport::Clock::time_point{} + 100s;
  report.Failed("LogSink.Write", "first", t0);
  report.Failed("LogSink.Write", "second", t0 + 100ms);
  report.Failed("LogSink.Write", "third", t0 + 500ms);
  report.Failed("LogSink.Write", "fourth", t0 + 999ms);
  report.Failed("LogSink.Flush", "fifth", t0 + 1s);
  report.Failed("LogSink.Write", "sixth", t0 + 1500ms);
  report.Failed("LogSink.Write", "seventh", t0 + 3s);
  EXPECT_EQ(report.count(), 7u);
  EXPECT_EQ(LinesOf(out), (std::vector<std::string>{
                              "[*** LOG ERROR #1 ***] LogSink.Write failures[1] error[first]\n",
                              "[*** LOG ERROR #5 ***] LogSink.Flush failures[4] error[fifth]\n",
                              "[*** LOG ERROR #7 ***] LogSink.Write failures[2] error[seventh]\n",
                          }));
  std::fclose(out);
}

TEST(LogFailureTest, ABrokenSinkIsCountedAndToldWhileTheOthersGetEveryLine) {
  orv::test::LogCapture capture;
  auto broken = std::make_shared<ThrowingSink>();
  Log::AddSink(broken);
  // The counter belongs to the whole process, so the test compares the difference and not the
  // absolute value.
  const std::uint64_t before = Log::SinkFailures();
  std::vector<std::string> told;
  {
    StderrCapture err;
    for (int i = 0; i < 50; ++i) Log::Error("line " + std::to_string(i));
    told = err.Lines();
  }
  Log::RemoveSink(broken);
  EXPECT_EQ(Log::SinkFailures() - before, 50u);
  EXPECT_EQ(capture.Errors().size(), 50u);
  // The burst is told once, within the quiet second.
  ASSERT_EQ(told.size(), 1u);
  // The first failure is reported immediately with a count of 1; the other 49 are counted without
  // a message.
  EXPECT_NE(told[0].find("LogSink.Write failures[1] error[the sink is broken]"), std::string::npos) << told[0];
}

// On Linux /dev/full opens normally but refuses written data for lack of space, so the error has
// to surface from Write itself, not from a later flush. The second path has no folder, so the sink
// is built closed and its Write must throw as well.
TEST(LogFailureTest, FileSinksFailOnAFullDiskAndWhenTheFileNeverOpened) {
  struct Case {
    std::string path;
    bool opens;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"/dev/full", true, "No space left on device"},
      {"/nonexistent-orv-folder/orv.log", false, "fopen /nonexistent-orv-folder/orv.log"},
  };
  for (const Case& c : cases) {
    engine::FileSink sink(c.path);
    EXPECT_EQ(sink.IsOpen(), c.opens) << c.path;
    try {
      sink.Write(LogLevel::Error, "a line");
      // Reached when Write returned normally, which means that the line was lost without an error.
      ADD_FAILURE() << c.path << " took the line";
    } catch (const std::system_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
  }
}

}  // namespace
