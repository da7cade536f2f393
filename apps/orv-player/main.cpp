// orv-player: plays the game headless. It lays out the app, builds the first
// scene (the start-up object and a main camera carrying the script bridge),
// boots, and runs frames until the scripts quit, --frames pass, or a script
// error ends the run.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app_layout.h"
#include "engine/application.h"
#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/player.h"
#include "engine/sprite_compositor.h"
#include "lua/LuaModule.h"
#include "lua/UILuaBridge.h"
#include "lua/exposure/GameGenConfig.h"
#include "script_run_module.h"
#include "shell/StartGame.h"

namespace {

constexpr int kScriptFailed = 1;
constexpr int kBadInput = 2;

struct Options {
  orvplayer::LayoutOptions layout;
  std::string platform = "android";
  int frames = -1;
  double fps = 60.0;
  std::string log_file;
  std::string shots_dir;
  int shot_width = 900;
  int shot_height = 500;
  bool verbose = false;
  std::string script;
  std::vector<std::string> script_args;
};

void BuildFirstScene() {
  auto start = engine::GameObject::Create("StartGame");
  start->AddComponent<StartGame>();
  auto camera = engine::GameObject::Create("Main Camera");
  camera->SetTag("MainCamera");
  camera->AddComponent<engine::Camera>();
  camera->AddComponent<UILuaBridge>();
}

// Draws the main camera's view after a frame into DIR/frame_NNNNN.png.
bool SaveShot(const Options& options, int frame) {
  const auto camera = engine::Camera::main();
  if (!camera) return true;
  const auto png =
      engine::SpriteCompositor::Render(*camera, options.shot_width, options.shot_height)->EncodeToPNG();
  char name[32];
  std::snprintf(name, sizeof name, "frame_%05d.png", frame);
  const auto path = std::filesystem::path(options.shots_dir) / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  if (out.flush()) return true;
  std::fprintf(stderr, "orv-player: cannot write the frame [%s]\n", path.string().c_str());
  return false;
}

int Play(const Options& options) {
  engine::Player player(engine::PlayerOptions{options.fps, false});
  BuildFirstScene();
  int frames_run = 0;
  while (!engine::Application::QuitRequested() && (options.frames < 0 || frames_run < options.frames)) {
    player.RunFrame();
    ++frames_run;
    if (!options.shots_dir.empty() && !SaveShot(options, frames_run)) {
      player.Quit();
      return kScriptFailed;
    }
    if (engine::Player::UnhandledExceptionCount() > 0) {
      player.Quit();
      std::fprintf(stderr, "orv-player: a script error ended the run after %d frames\n", frames_run);
      return kScriptFailed;
    }
  }
  player.Quit();
  if (engine::Player::UnhandledExceptionCount() > 0) return kScriptFailed;
  return engine::Application::QuitRequested() ? engine::Application::QuitExitCode() : 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"orv-player: plays the game headless on its installed package"};
  app.add_option("--package", options.layout.package,
                 "installed package: a package file (android) or a folder (linux)");
  app.add_option("--platform", options.platform, "android (default) or linux")
      ->check(CLI::IsMember({"android", "linux"}));
  app.add_option("--data", options.layout.data_dir, "the app's persistent data folder");
  app.add_option("--cache", options.layout.cache_dir, "the app's temporary cache folder");
  app.add_option("--frames", options.frames, "stop after this many frames (default: until the scripts quit)");
  app.add_option("--fps", options.fps, "simulated frames per second (default 60)")->check(CLI::PositiveNumber);
  app.add_flag("--dev", options.layout.development_build, "development build (writes the device report)");
  app.add_option("--log", options.log_file, "also write every log line to this file");
  app.add_option("--shots", options.shots_dir,
                 "after every frame, save the main camera's view as DIR/frame_NNNNN.png (frames counted from 1)");
  app.add_option("--shot-width", options.shot_width, "width of the saved frames in pixels (default 900)")
      ->check(CLI::Range(1, 8192));
  app.add_option("--shot-height", options.shot_height, "height of the saved frames in pixels (default 500)")
      ->check(CLI::Range(1, 8192));
  app.add_flag("-v,--verbose", options.verbose, "show info lines on stderr too");
  auto* run = app.add_subcommand("run", "boot, then run SCRIPT.lua as the only entry work (arg set, os.exit honoured)");
  run->add_option("script", options.script, "the Lua script file")->required();
  run->add_option("args", options.script_args, "arguments for the script (its arg table)");
  run->prefix_command();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  engine::Log::AddSink(std::make_shared<engine::StderrSink>(options.verbose ? engine::LogLevel::Info
                                                                             : engine::LogLevel::Warning));
  if (!options.log_file.empty()) {
    auto file = std::make_shared<engine::FileSink>(options.log_file);
    if (!file->IsOpen()) {
      std::fprintf(stderr, "orv-player: cannot write the log file [%s]\n", options.log_file.c_str());
      return kBadInput;
    }
    engine::Log::AddSink(file);
  }

  options.layout.platform =
      options.platform == "linux" ? engine::RuntimePlatform::LinuxPlayer : engine::RuntimePlatform::Android;
  if (options.layout.package.empty() && !*run) {
    std::fprintf(stderr, "orv-player: --package is required (see --help)\n");
    return kBadInput;
  }
  std::string error;
  auto layout = orvplayer::BuildLayout(options.layout, error);
  if (!layout) {
    std::fprintf(stderr, "orv-player: %s\n", error.c_str());
    return kBadInput;
  }
  engine::Application::SetLayout(*layout);
  if (!options.shots_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.shots_dir, ec);
    if (ec || !std::filesystem::is_directory(options.shots_dir, ec)) {
      std::fprintf(stderr, "orv-player: cannot create the shots folder [%s]\n", options.shots_dir.c_str());
      return kBadInput;
    }
  }

  LuaModule::SetEnvironmentSetup(GameGenConfig::SetUpEnvironment);
  if (*run)
    LuaModule::InstallInstance(std::make_shared<orvplayer::ScriptRunLuaModule>(options.script, options.script_args));

  const int code = Play(options);
  engine::Log::FlushAll();
  return code;
}
