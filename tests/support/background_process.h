/*
 * Starts a program, captures its two output streams in files and tracks it through pid_, which is
 * positive only while the child has not been reaped. Running polls without blocking and Wait
 * blocks; both hand the status to Ended, which stores the exit code and clears pid_, so they can
 * be called in any order.
 */
#pragma once
// A program started without waiting for it (a player that tests talk to
// while it runs), its output going to files. The destructor kills it if it
// still runs.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "run_process.h"

namespace orv::test {

class BackgroundProcess {
 public:
  BackgroundProcess(const std::string& program, const std::vector<std::string>& args) : capture_("orv-background") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (capture_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (capture_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The p variant looks the program up in PATH when its name has no slash. Standard input is not
    // redirected, so the child shares the test's.
    const int rc = posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
  }
  ~BackgroundProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  // True while the program runs.
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended, and that
    // second answer also reaps it.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    Ended(status);
    return false;
  }
  // Has no time limit. A repeated call skips the waiting, reads the files again and returns the
  // same exit code.
  ProcessResult Wait() {
    if (pid_ > 0) {
      int status = 0;
      if (::waitpid(pid_, &status, 0) == pid_) Ended(status);
    }
    result_.out = ReadFile(capture_ / "out");
    result_.err = ReadFile(capture_ / "err");
    return result_;
  }

 private:
  void Ended(int status) {
    result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Once reaped, the number may be given to another process, so it must not be kept for the
    // destructor's kill.
    pid_ = -1;
  }

  TempDir capture_;
  pid_t pid_ = -1;
  ProcessResult result_;
};

}  // namespace orv::test
