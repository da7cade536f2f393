#pragma once
// The modes of orv-sim. The shot mode is the default (no subcommand name);
// further modes are subcommands added in main.

#include <CLI/CLI.hpp>

#include <string>

namespace orvsim {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kBadInput = 2;

struct ShotOptions {
  std::string file = "-";  // "-" is standard input
  bool trace = false;
  std::string frames;  // a folder for one PNG of the table per call; empty for none
};

struct RenderOptions {
  std::string file;
  std::string out;
};

// Registers the shot mode's arguments on the top-level app.
void AddShotOptions(CLI::App& app, ShotOptions& options);
// Plays the shot and prints the result on stdout; returns the exit code.
int RunShot(const ShotOptions& options);

// The render subcommand: paints one ball and writes its texture as PNG.
void AddRenderCommand(CLI::App& app, RenderOptions& options);
int RunRender(const RenderOptions& options);

}  // namespace orvsim
