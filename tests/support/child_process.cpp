/*
 * Starts a program with a possibly altered environment and follows it until it ends. Wait is the
 * one place that collects the exit status outside the destructor; it stores it in status_, and
 * Kill, Finish and the destructor rely on that to know whether pid_ still belongs to the child.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace orv::test {
namespace {

// The parent's environment with `changes` applied, as posix_spawn takes it:
// the child must not change its own after a fork of a threaded test.
std::vector<std::string> ChangedEnvironment(const std::map<std::string, std::string>& changes) {
  // Variables named in changes are left out first and the non-empty ones appended after, so no
  // name occurs twice. With A=0, B=2, C=3 and the changes A=1 and B empty, the result is C=3, A=1.
  std::vector<std::string> entries;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (!changes.count(name)) entries.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (!value.empty()) entries.push_back(name + "=" + value);
  return entries;
}

// The result is null-terminated as exec expects and points into strings, so the caller must keep
// that vector alive and unchanged.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& environment) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (capture_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, (capture_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(all);
  std::vector<std::string> env = ChangedEnvironment(environment);
  std::vector<char*> envp = Pointers(env);
  const int rc =
      posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), environment.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
}

ChildProcess::~ChildProcess() {
  // A set status_ means the child was already reaped and its pid may have been reused.
  if (status_ || pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

// The child is checked before the clock, so a timeout of 0 still makes one check, which Running
// depends on. After the end is seen, later calls return at once from status_.
std::optional<int> ChildProcess::Wait(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      break;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
}

void ChildProcess::Kill(int signal) {
  // Only sends the signal; a later Wait or the destructor still has to reap the child.
  if (!status_ && pid_ > 0) ::kill(pid_, signal);
}

ProcessResult ChildProcess::Finish() {
  ProcessResult result;
  result.exitCode = Wait().value_or(-1);
  // Read after the wait, so the outputs are complete if the child ended in time and partial
  // otherwise.
  result.out = out();
  result.err = err();
  return result;
}

}  // namespace orv::test
