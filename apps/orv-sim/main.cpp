// orv-sim: plays a billiards shot headless, bit for bit as the game does, so a
// server can re-simulate a client's shot and compare; draws a shot's frames
// and paints single balls.
#include <cstdio>
#include <exception>
#include <memory>

#include "commands.h"
#include "engine/log.h"

int main(int argc, char** argv) {
  CLI::App app{"orv-sim: plays a billiards shot headless and prints every ball's final state, bit-exact"};
  orvsim::ShotOptions shot;
  orvsim::AddShotOptions(app, shot);
  orvsim::RenderOptions render;
  orvsim::AddRenderCommand(app, render);
  // Further modes are subcommands, registered here; without one orv-sim plays a shot.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? orvsim::kOk : orvsim::kBadInput;
  }
  // The simulation reports trouble (a step ended by its pass limit) through the engine log.
  engine::Log::AddSink(std::make_shared<engine::StderrSink>(engine::LogLevel::Warning));
  try {
    if (app.get_subcommands().empty()) return orvsim::RunShot(shot);
    if (app.got_subcommand("render")) return orvsim::RunRender(render);
    return orvsim::kOk;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orv-sim: %s\n", e.what());
    return orvsim::kFailed;
  }
}
