// orv-sim: plays a billiards shot headless, bit for bit as the game does, so a
// server can re-simulate a client's shot and compare: one shot, a stream of
// them on every core, a verification of a client's claim, or an HTTP service;
// it also draws a shot's frames and paints single balls.
#include <memory>

#include "commands.h"
#include "engine/log.h"
#include "shot_input.h"

int main(int argc, char** argv) {
  orv::cli::Program program("orv-sim",
                            "orv-sim: plays billiards shots headless and prints every ball's final state, bit-exact");
  program.app().set_version_flag(
      "--version", std::string("orv-sim ") + ORV_VERSION + " (shot format " + std::to_string(orvsim::kFormat) + ")",
      "Print the version and the shot format, and exit");
  orvsim::ShotOptions shot;
  orvsim::AddShotOptions(program, shot);
  orvsim::AddRenderCommand(program);
  orvsim::AddBatchCommand(program);
  orvsim::AddVerifyCommand(program);
  orvsim::AddServeCommand(program);
  // The simulation reports trouble (a step ended by its pass limit) through the engine log.
  engine::Log::AddSink(std::make_shared<engine::StderrSink>(engine::LogLevel::Warning));
  return program.Run(argc, argv);
}
