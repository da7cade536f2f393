#pragma once
// A program started in the background (no shell), for tests where the test
// talks to it while it runs or two processes run at once. Its output goes to
// files read back at any time. The destructor kills a child still running,
// so no test leaves one behind.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "run_process.h"
#include "test_support.h"

namespace orv::test {

class ChildProcess {
 public:
  // `environment` is set in the child only; an empty value unsets the variable.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // The exit code once the child ends within timeout (-1 for a signal); none
  // if it is still running then.
  std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  bool Running() { return !Wait(std::chrono::milliseconds(0)); }
  void Kill(int signal = SIGKILL);

  std::string out() const { return ReadFile(capture_ / "out"); }
  std::string err() const { return ReadFile(capture_ / "err"); }
  // Waits for the end (60 s at most; the exit code stays -1 past that) and
  // gives the code with both outputs.
  ProcessResult Finish();

 private:
  TempDir capture_{"orv-child"};
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace orv::test
