#pragma once
// The modes of orv-sim. The shot mode is the default (no subcommand name);
// each further mode is a subcommand in its own file, registered in main.

#include <string>

#include "cli/Program.h"

namespace orvsim {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kBadInput = 2;

struct ShotOptions {
  std::string file = "-";  // "-" is standard input
  bool trace = false;
  std::string frames;  // a folder for one PNG of the table per call; empty for none
};

// The shot mode's arguments, on the top-level app; plays the shot and prints the result.
void AddShotOptions(orv::cli::Program& program, ShotOptions& options);
int RunShot(const ShotOptions& options);

// render: paints one ball and writes its texture as PNG.
void AddRenderCommand(orv::cli::Program& program);
// batch: JSON lines of shots in, JSON lines of results out, on every core.
void AddBatchCommand(orv::cli::Program& program);
// verify: a shot and a client's claimed result; exit 0 when identical, 1 when not.
void AddVerifyCommand(orv::cli::Program& program);
// serve: batch and verify over HTTP.
void AddServeCommand(orv::cli::Program& program);

// Writes text to standard output and flushes; false (with a line on stderr) when that fails.
bool WriteOut(const std::string& text);

}  // namespace orvsim
