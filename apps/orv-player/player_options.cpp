#include "player_options.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/OrvRuntimeSettings.h"
#include "cli/Validators.h"
#include "data_folder_lock.h"
#include "device_report_file.h"
#include "engine/application.h"
#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/main_thread_queue.h"
#include "engine/player.h"
#include "engine/sprite_compositor.h"
#include "exposure/GameGenConfig.h"
#include "lua/LuaModule.h"
#include "lua/UILuaBridge.h"
#include "script_hooks.h"
#include "shell/StartGame.h"

namespace orvplayer {
namespace {

constexpr int kScriptFailed = 1;
constexpr int kBadInput = orv::cli::kBadInputExitCode;

void BuildFirstScene() {
  auto start = engine::GameObject::Create("StartGame");
  start->AddComponent<StartGame>();
  auto camera = engine::GameObject::Create("Main Camera");
  camera->SetTag("MainCamera");
  camera->AddComponent<engine::Camera>();
  camera->AddComponent<UILuaBridge>();
}

// The run's outcome in one line on stdout (not in `run` mode, whose stdout is the script's).
void Summarize(const PlayerOptions& options, int frames_run, int code, bool quit_by_scripts) {
  if (options.quiet_summary) return;
  std::printf("orv-player: %d frames played, %s, exit code %d%s%s\n", frames_run,
              quit_by_scripts ? "the scripts quit" : "frame limit reached", code,
              options.log_file.empty() ? "" : "; log in ", options.log_file.c_str());
}

// Quits the player and runs the work the teardown left (the released Lua
// module closes its environment there).
void Shutdown(engine::Player& player) {
  player.Quit();
  engine::MainThreadQueue::Drain();
}

// Draws the main camera's view after a frame into DIR/frame_NNNNN.png.
bool SaveShot(const PlayerOptions& options, int frame) {
  const auto camera = engine::Camera::main();
  if (!camera) return true;
  const auto png = engine::SpriteCompositor::Render(*camera, options.shot_width, options.shot_height)->EncodeToPNG();
  char name[32];
  std::snprintf(name, sizeof name, "frame_%05d.png", frame);
  const auto path = std::filesystem::path(options.shots_dir) / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  if (out.flush()) return true;
  std::fprintf(stderr, "orv-player: cannot write the frame [%s]\n", path.string().c_str());
  return false;
}

// Frames played so far, for the summary of a run the scripts end with os.exit.
int& FramesRun() {
  static int frames = 0;
  return frames;
}

int Play(const PlayerOptions& options) {
  engine::Player player(engine::PlayerOptions{options.fps, options.realtime});
  BuildFirstScene();
  int& frames_run = FramesRun();
  while (!engine::Application::QuitRequested() && (options.frames < 0 || frames_run < options.frames)) {
    player.RunFrame();
    ++frames_run;
    if (!options.shots_dir.empty() && !SaveShot(options, frames_run)) {
      Shutdown(player);
      return kBadInput;
    }
    if (engine::Player::UnhandledExceptionCount() > 0) {
      Shutdown(player);
      std::fprintf(stderr, "orv-player: a script error ended the run after %d frames\n", frames_run);
      return kScriptFailed;
    }
  }
  const bool quit_by_scripts = engine::Application::QuitRequested();
  Shutdown(player);
  const int code = engine::Player::UnhandledExceptionCount() > 0 ? kScriptFailed
                   : quit_by_scripts                             ? engine::Application::QuitExitCode()
                                                                 : 0;
  Summarize(options, frames_run, code, quit_by_scripts);
  return code;
}

}  // namespace

void AddPlayerOptions(orv::cli::Program& program, PlayerOptions& options) {
  CLI::App& app = program.app();
  app.add_option("--package", options.layout.package,
                 "installed package: a package file (played as android) or a package folder (played as linux)");
  app.add_option("--platform", options.platform,
                 "play the package as android or linux (default: android for a package file, linux for a folder "
                 "or without a package)")
      ->check(orv::cli::OneOf({"android", "linux"}));
  app.add_option("--data", options.layout.data_dir,
                 std::string("the app's persistent data folder (default ") + kDefaultDataFolderText + ")");
  app.add_option("--cache", options.layout.cache_dir,
                 std::string("the app's temporary cache folder (default ") + kDefaultCacheFolderText + ")");
  app.add_option("--frames", options.frames, "stop after this many frames (default: until the scripts quit)")
      ->check(orv::cli::WholeNumberAtLeast(0));
  app.add_option("--fps", options.fps, "simulated frames per second (default 60)")
      ->check(orv::cli::NumberBetween(1, 1000));
  app.add_flag("--realtime", options.realtime, "play frames at --fps of wall time instead of as fast as possible");
  app.add_flag("--ball-shader", OrvRuntimeSettings::useBallShader,
               "set OrvRuntimeSettings.useBallShader: the demo draws its balls with the ball shader");
  AddPushOptions(app, options.push);
  app.add_flag(
      "--dev", options.layout.development_build,
      std::string("development build: the device report goes to the log and to DATA/") + kDeviceReportFileName);
  app.add_option("--log", options.log_file,
                 "also write the log (info lines and up) and what scripts print to this file");
  app.add_option("--shots", options.shots_dir,
                 "after every frame, save the main camera's view as DIR/frame_NNNNN.png (frames counted from 1)");
  app.add_option("--shot-width", options.shot_width, "width of the saved frames in pixels (default 900)")
      ->check(orv::cli::WholeNumberBetween(1, 8192));
  app.add_option("--shot-height", options.shot_height, "height of the saved frames in pixels (default 500)")
      ->check(orv::cli::WholeNumberBetween(1, 8192));
  app.add_flag("-v,--verbose", options.verbose,
               "show info lines on stderr too; twice (-vv) also the debug lines of every folder searched");
  app.add_option("--lua-time-limit", options.lua_time_limit,
                 "seconds one call from the engine into Lua may run before it is ended (default 5; 0: no limit)")
      ->check(orv::cli::NumberBetween(0, 86400));
  app.add_option("--lua-memory-limit", options.lua_memory_mb,
                 "megabytes the scripts' heap may hold (default 1024; 0: no limit)")
      ->check(orv::cli::NumberBetween(0, 1 << 20));
  program.SetDefaultAction([&options] {
    if (options.layout.package.empty()) throw orv::cli::UsageError("--package is required");
    return BootAndPlay(options);
  });
}

int BootAndPlay(const PlayerOptions& options, const LuaModuleFactory& make_module) {
  const engine::LogLevel shown = options.verbose >= 2   ? engine::LogLevel::Debug
                                 : options.verbose == 1 ? engine::LogLevel::Info
                                                        : engine::LogLevel::Warning;
  engine::Log::AddSink(std::make_shared<engine::StderrSink>(shown));
  std::shared_ptr<engine::FileSink> log_file;
  if (!options.log_file.empty()) {
    std::error_code ec;
    if (std::filesystem::is_directory(options.log_file, ec))
      throw orv::cli::BadInput("the log file [" + options.log_file + "] is a folder");
    log_file = std::make_shared<engine::FileSink>(options.log_file, std::min(shown, engine::LogLevel::Info));
    if (!log_file->IsOpen()) throw orv::cli::BadInput("cannot write the log file [" + options.log_file + "]");
    engine::Log::AddSink(log_file);
  }

  LayoutOptions layout_options = options.layout;
  if (!options.platform.empty())
    layout_options.platform =
        options.platform == "linux" ? engine::RuntimePlatform::LinuxPlayer : engine::RuntimePlatform::Android;
  std::string error;
  auto layout = BuildLayout(layout_options, error);
  if (!layout) throw orv::cli::BadInput(error);
  engine::Application::SetLayout(*layout);
  DataFolderLock data_lock;
  if (!data_lock.Take(layout->persistent_data_path, error)) throw orv::cli::BadInput(error);
  if (!options.shots_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options.shots_dir, ec);
    if (ec || !std::filesystem::is_directory(options.shots_dir, ec))
      throw orv::cli::BadInput("cannot create the shots folder [" + options.shots_dir + "]");
  }
  if (options.layout.development_build)
    engine::Log::AddSink(std::make_shared<DeviceReportFile>(
        (std::filesystem::path(layout->persistent_data_path) / kDeviceReportFileName).string()));

  OrvRuntimeSettings::luaCallTimeLimitSeconds = options.lua_time_limit;
  OrvRuntimeSettings::luaMemoryLimitBytes = static_cast<std::size_t>(options.lua_memory_mb * 1024 * 1024);
  // os.exit runs inside a frame, which counts as played.
  ScriptHooks hooks{log_file, [&options](int code) { Summarize(options, FramesRun() + 1, code, true); }};
  LuaModule::SetEnvironmentSetup([hooks](const std::shared_ptr<binding::LuaEnv>& env) {
    GameGenConfig::SetUpEnvironment(env);
    InstallScriptHooks(env, hooks);
  });
  if (make_module) LuaModule::InstallInstance(make_module());
  const PlayerPushService push(options.push);

  const int code = Play(options);
  engine::Log::FlushAll();
  return code;
}

}  // namespace orvplayer
