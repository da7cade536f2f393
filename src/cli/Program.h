#pragma once
// A command-line program of ours: its options and subcommands on CLI11, and
// the one place that turns every usage error into one line on stderr and
// exit 2. Each subcommand registers itself with an action that runs once the
// whole command line has parsed.

#include <functional>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/ProgramErrors.h"

namespace orv::cli {

// What a command does once the command line is known; returns the exit code.
using Action = std::function<int()>;

class Program {
 public:
  // The program answers --help and --version ("<name> <version>").
  Program(std::string name, std::string description);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  CLI::App& app() { return app_; }
  const std::string& name() const { return name_; }

  // A subcommand of its own; `action` runs when it is the one chosen.
  CLI::App* AddCommand(const std::string& name, const std::string& description, Action action);
  // What runs when no subcommand is given; without one a subcommand is required.
  void SetDefaultAction(Action action) { default_action_ = std::move(action); }

  // Parses the command line and runs the chosen action. --help and --version
  // exit 0; a usage error (CLI11's, or a UsageError from an action) prints
  // "<program>: <what> (see <program> [command] --help)" and exits 2; a
  // BadInput exits 2 and any other failure of an action exits 1, each as
  // "<program> [command]: <what>".
  int Run(int argc, const char* const* argv);

  // Prints a usage error found by the program itself, in the same form; returns 2.
  int ReportUsageError(const std::string& message) const;

 private:
  std::string CommandPath() const;
  std::string Describe(const CLI::ParseError& error) const;

  std::string name_;
  CLI::App app_;
  Action default_action_;
  const CLI::App* chosen_ = nullptr;
  Action chosen_action_;
};

}  // namespace orv::cli
