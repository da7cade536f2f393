/*
 * Starts a program with its output redirected, waits for it to end, and fills one ChildRun from
 * the steady clock, the wait status and the kernel's resource figures.
 */
#include "child_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>

extern char** environ;

namespace orv::bench {

ChildRun RunChild(const std::vector<std::string>& args, const std::string& outPath) {
  // posix_spawnp wants mutable char pointers, so argv points into this copy, which must stay alive
  // and unchanged until the spawn.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn returns the defaults: exit code -1 and 0 seconds.
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Linux gives ru_maxrss in KiB, so no conversion is needed.
  run.maxRssKiB = usage.ru_maxrss;
  return run;
}

}  // namespace orv::bench
