/*
 * Starts the program with posix_spawnp, waits for it with no time limit, and returns its exit code
 * with what it wrote. Output goes to two files in a temp folder rather than to pipes, so a program
 * that writes a lot can't block on a full pipe while the parent waits. Failing to start the
 * program throws, while a program that itself fails is reported through exitCode.
 */
#pragma once
// Runs a program (a path, or a name looked up on PATH) with arguments, no
// shell, capturing its exit code and output.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace orv::test {

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// `stdinPath`, when given, is the program's standard input.
inline ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                                const std::string& stdinPath = "") {
  TempDir capture("orv-run");
  const std::string outPath = (capture / "out").string();
  const std::string errPath = (capture / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!stdinPath.empty()) posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDONLY, 0);
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `all`, which must stay unchanged until the spawn call
  // returns.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("waitpid failed");
  ProcessResult result;
  // A program ended by a signal has no exit code and gives -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

}  // namespace orv::test
