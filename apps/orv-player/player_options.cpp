/*
 * Declares the player's shared command-line options and carries a run from those options to its
 * exit code. BootAndPlay sets up logging, window, layout, folder lock, input and frame saving in
 * an order where later steps rely on earlier ones, and throws BadInput when one fails. Play then
 * runs the frame loop with what was opened, and Shutdown tears the game down on each way out of
 * it. The frame count lives in FramesRun, because the os.exit hook needs it from outside Play.
 */
#include "player_options.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/OrvRuntimeSettings.h"
#include "base/PlayerPrefs.h"
#include "cli/Validators.h"
#include "data_folder_lock.h"
#include "device_report_file.h"
#include "display/FrameRateOverlay.h"
#include "engine/application.h"
#include "engine/camera.h"
#include "engine/game_object.h"
#include "engine/input_file.h"
#include "engine/log.h"
#include "engine/main_thread_queue.h"
#include "engine/player.h"
#include "engine/scene_manager.h"
#include "engine/screen.h"
#include "engine/sprite_compositor.h"
#include "engine/ui/ui_compositor.h"
#include "exposure/GameGenConfig.h"
#include "frame_shots.h"
#include "lua/LuaModule.h"
#include "lua/UILuaBridge.h"
#include "player_window.h"
#include "script_hooks.h"
#include "shell/StartGame.h"

namespace orvplayer {
namespace {

constexpr int kScriptFailed = 1;
constexpr int kBadInput = orv::cli::kBadInputExitCode;

// The first scene, registered so a script can load it again to restart the
// game (build index 0). Each build boots a new game, with a Lua module made
// by `make_module` when there is one, and the extras a command asked for.
void BuildFirstScene(const LuaModuleFactory& make_module, bool show_fps, const SceneSetup& scene_setup) {
  // Comes before the components are added, so one that asks for the module right away finds this
  // game's and not the previous one's.
  if (make_module) LuaModule::InstallInstance(make_module());
  auto start = engine::GameObject::Create("StartGame");
  start->AddComponent<StartGame>();
  auto camera = engine::GameObject::Create("Main Camera");
  camera->SetTag("MainCamera");
  camera->AddComponent<engine::Camera>();
  camera->AddComponent<UILuaBridge>();
  if (show_fps) camera->AddComponent<FrameRateOverlay>();
  // Runs last, so a command's extras can build on the start object and the camera.
  if (scene_setup) scene_setup();
}

// How the run ended, for the summary line.
enum class Ending { FrameLimit, ScriptsQuit, WindowClosed };

// The run's outcome in one line on stdout (not in `run` mode, whose stdout is the script's).
void Summarize(const PlayerOptions& options, int frames_run, int code, Ending ending) {
  if (options.quiet_summary) return;
  const char* how = ending == Ending::ScriptsQuit    ? "the scripts quit"
                    : ending == Ending::WindowClosed ? "the window was closed"
                                                     : "frame limit reached";
  std::printf("orv-player: %d frames played, %s, exit code %d%s%s\n", frames_run, how, code,
              options.log_file.empty() ? "" : "; log in ", options.log_file.c_str());
}

// Quits the player and runs the work the teardown left (the released Lua
// module closes its environment there).
void Shutdown(engine::Player& player) {
  player.Quit();
  // No later frame will run what Quit queued, so it is drained here. The preferences are saved
  // after that, to include values set during the teardown.
  engine::MainThreadQueue::Drain();
  // The engine keeps the preferences set until the app quits.
  orv::PlayerPrefs::Save();
}

// Frames played so far, for the summary of a run the scripts end with os.exit.
int& FramesRun() {
  // Nothing sets this back to zero: the count belongs to the process, not to one call of Play.
  static int frames = 0;
  return frames;
}

// Whether the frame draws anything at all: the frames before the scene is
// set up are the camera's background alone.
bool SceneDrawn() {
  return !engine::SpriteCompositor::DrawOrder().empty() || !engine::UICompositor::DrawOrder().empty();
}

// What a run reads and opens before its first frame.
struct RunOutputs {
  // A null member means the matching option was not given.
  std::unique_ptr<engine::InputPlayback> input;
  std::unique_ptr<FrameShots> shots;
  std::unique_ptr<PlayerWindow> window;
};

// Returns the process exit code. A script error or a failed frame write goes to stderr and returns
// without the summary line.
int Play(const PlayerOptions& options, RunOutputs& outputs, const LuaModuleFactory& make_module,
         const SceneSetup& scene_setup) {
  // A window forces wall-clock pace even without --realtime.
  engine::Player player(engine::PlayerOptions{options.fps, options.realtime || outputs.window != nullptr});
  // The builder holds copies of what it needs, because a script may load the scene again at any
  // time during the run.
  engine::SceneManager::RegisterScene(std::string(kFirstSceneName),
                                      [make_module, show_fps = options.show_fps, scene_setup](engine::Scene&) {
                                        BuildFirstScene(make_module, show_fps, scene_setup);
                                      });
  engine::SceneManager::LoadScene(kFirstSceneName);
  int& frames_run = FramesRun();
  // Read once, so the texture, the window and the saved files share one size for the whole run.
  // BootAndPlay must have set the resolution before this.
  const int width = engine::Screen::width(), height = engine::Screen::height();
  auto frame = std::make_shared<engine::Texture2D>(width, height);
  bool window_closed = false;
  // A negative limit means none, and 0 plays no frame at all. With 3, the loop plays frames 1 to
  // 3.
  while (!engine::Application::QuitRequested() && (options.frames < 0 || frames_run < options.frames)) {
    if (outputs.window && !outputs.window->PumpEvents()) {
      // Closing the window is the platform's quit: the app quits as it does when asked to.
      window_closed = true;
      break;
    }
    // Frames are numbered from 1 and frames_run still counts the finished ones, so before the
    // first frame this sends the events up to frame 1.
    if (outputs.input) outputs.input->SendUpTo(frames_run + 1);
    player.RunFrame();
    ++frames_run;
    // Asked after the frame has run, when its draw lists are filled, and for each frame, because
    // Wants remembers the first one that drew.
    const bool keep = outputs.shots && outputs.shots->Wants(frames_run, SceneDrawn());
    // Composites only when a picture is needed, which spares a plain headless run the work.
    if (keep || outputs.window) {
      const auto camera = engine::Camera::main();
      if (camera) {
        engine::SpriteCompositor::RenderInto(*camera, *frame);
      } else {
        // Without a main camera the window gets blank pixels instead of the previous frame's
        // picture, and nothing is saved for this frame.
        frame->SetPixels32(std::vector<engine::Color32>(static_cast<std::size_t>(width) * height));
        frame->Apply(false);
      }
      if (outputs.window) outputs.window->Show(frame->uploadedPixels(), frames_run);
      // Keep takes the pixels by value, so the texture can be drawn over in the next frame while
      // the writer still works on them.
      if (keep && camera) outputs.shots->Keep(frames_run, frame->uploadedPixels(), width, height);
    }
    // Looked at after each frame, so a full disk ends a long run early. The failure may belong to
    // an earlier frame, since writing happens alongside play.
    if (outputs.shots && outputs.shots->error()) {
      Shutdown(player);
      std::fprintf(stderr, "orv-player: %s\n", outputs.shots->error()->c_str());
      return kBadInput;
    }
    // Comes after the saving above, so the frame in which the script failed can still be kept as a
    // picture.
    if (engine::Player::UnhandledExceptionCount() > 0) {
      Shutdown(player);
      std::fprintf(stderr, "orv-player: a script error ended the run after %d frames\n", frames_run);
      return kScriptFailed;
    }
  }
  // Taken before Shutdown, so the teardown has no influence on how the ending is described.
  const bool quit_by_scripts = engine::Application::QuitRequested();
  Shutdown(player);
  if (outputs.shots) {
    // Frames may still have been waiting when the loop ended. A write that fails now replaces
    // whatever exit code the scripts asked for.
    if (auto error = outputs.shots->Finish()) {
      std::fprintf(stderr, "orv-player: %s\n", error->c_str());
      return kBadInput;
    }
  }
  // The exceptions are counted again because the teardown can raise some too. They outrank the
  // scripts' own code: a script that quits with 3 and then fails during shutdown gives 1.
  const int code = engine::Player::UnhandledExceptionCount() > 0 ? kScriptFailed
                   : quit_by_scripts                             ? engine::Application::QuitExitCode()
                                                                 : 0;
  Summarize(options, frames_run, code,
            window_closed     ? Ending::WindowClosed
            : quit_by_scripts ? Ending::ScriptsQuit
                              : Ending::FrameLimit);
  return code;
}

}  // namespace

// The parser writes into `options` by reference and the default action reads it later, so the
// object must outlive program.Run, as the one in main does.
void AddPlayerOptions(orv::cli::Program& program, PlayerOptions& options) {
  CLI::App& app = program.app();
  app.add_option("--package", options.layout.package,
                 "installed package: a package file (played as android) or a package folder (played as linux)");
  // Stays text here; BootAndPlay turns it into the engine's value, and an empty string leaves the
  // choice to BuildLayout.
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
  // Unlike its neighbours, this flag writes straight to the global runtime setting, so parsing
  // alone puts it into effect.
  app.add_flag("--ball-shader", OrvRuntimeSettings::useBallShader,
               "set OrvRuntimeSettings.useBallShader: the demo draws its balls with the ball shader");
  AddPushOptions(app, options.push);
  app.add_flag(
      "--dev", options.layout.development_build,
      std::string("development build: the device report goes to the log and to DATA/") + kDeviceReportFileName);
  app.add_option("--log", options.log_file,
                 "also write the log (info lines and up) and what scripts print to this file");
  app.add_option("--shots", options.shots_dir,
                 "save the main camera's view as DIR/frame_NNNNN.png (NNNNN the frame's number), from the first "
                 "frame that draws anything; DIR is made if missing, its parent must exist");
  app.add_option("--shot-every", options.shot_every, "with --shots, keep every Nth frame (default 1: every frame)")
      ->check(orv::cli::WholeNumberBetween(1, 1000000));
  app.add_flag("--force", options.force, "with --shots, remove the frames an earlier run left in DIR");
  app.add_option("--shot-width", options.shot_width,
                 "width of the screen in pixels: of the saved frames and the window's view (default 900)")
      ->check(orv::cli::WholeNumberBetween(1, 8192));
  app.add_option("--shot-height", options.shot_height,
                 "height of the screen in pixels: of the saved frames and the window's view (default 500)")
      ->check(orv::cli::WholeNumberBetween(1, 8192));
  app.add_option("--input", options.input_file,
                 "play recorded input: a file of one JSON object a line, {\"frame\": N, \"kind\": \"press\", "
                 "\"x\": X, \"y\": Y} (kinds press, move, release; key_down and key_up with \"key\")");
  app.add_flag("--window", options.window,
               "show the frames live in a window (needs a display) at the --fps rate; the mouse and keys are input, "
               "closing the window quits");
  app.add_flag("--show-fps", options.show_fps, "draw the measured frames per second in the screen's top-right corner");
  app.add_flag("-v,--verbose", options.verbose,
               "show info lines on stderr too; twice (-vv) also the debug lines of every folder searched");
  app.add_option("--lua-time-limit", options.lua_time_limit,
                 "seconds one call from the engine into Lua may run before it is ended (default 5; 0: no limit)")
      ->check(orv::cli::NumberBetween(0, 86400));
  app.add_option("--lua-memory-limit", options.lua_memory_mb,
                 "megabytes the scripts' heap may hold (default 1024; 0: no limit)")
      ->check(orv::cli::NumberBetween(0, 1 << 20));
  // Runs when no command is named. The package is checked here and not marked as required on the
  // option, since commands such as api work without one.
  program.SetDefaultAction([&options] {
    if (options.layout.package.empty()) throw orv::cli::UsageError("--package is required");
    return BootAndPlay(options);
  });
}

int BootAndPlay(const PlayerOptions& options, const LuaModuleFactory& make_module, const SceneSetup& scene_setup) {
  const engine::LogLevel shown = options.verbose >= 2   ? engine::LogLevel::Debug
                                 : options.verbose == 1 ? engine::LogLevel::Info
                                                        : engine::LogLevel::Warning;
  // Added before the other setup steps, so what they log is already shown.
  engine::Log::AddSink(std::make_shared<engine::StderrSink>(shown));
  std::shared_ptr<engine::FileSink> log_file;
  if (!options.log_file.empty()) {
    std::error_code ec;
    if (std::filesystem::is_directory(options.log_file, ec))
      throw orv::cli::BadInput("the log file [" + options.log_file + "] is a folder");
    // The file gets at least info lines even when stderr shows less: by default stderr starts at
    // Warning and the file at Info, while -vv puts both at Debug.
    log_file = std::make_shared<engine::FileSink>(options.log_file, std::min(shown, engine::LogLevel::Info));
    if (!log_file->IsOpen()) throw orv::cli::BadInput("cannot write the log file [" + options.log_file + "]");
    engine::Log::AddSink(log_file);
  }

  // Before the app's folders are laid out: a run that cannot show its window changes nothing.
  RunOutputs outputs;
  if (options.window) {
    std::string error;
    outputs.window = PlayerWindow::Open("orv-player", options.shot_width, options.shot_height, error);
    if (!outputs.window) throw orv::cli::BadInput(error);
  }

  // A copy, because the options are const and the platform still has to be filled in from its text
  // form.
  LayoutOptions layout_options = options.layout;
  if (!options.platform.empty())
    layout_options.platform =
        options.platform == "linux" ? engine::RuntimePlatform::LinuxPlayer : engine::RuntimePlatform::Android;
  std::string error;
  auto layout = BuildLayout(layout_options, error);
  if (!layout) throw orv::cli::BadInput(error);
  engine::Application::SetLayout(*layout);
  // Follows BuildLayout, which creates the folder that the lock file goes into. As a local of this
  // function it stays held through Play and its shutdown, including the saving of the preferences.
  DataFolderLock data_lock;
  if (!data_lock.Take(layout->persistent_data_path, error)) throw orv::cli::BadInput(error);
  // Has to be set before Play, which reads the screen size once.
  engine::Screen::SetResolution(options.shot_width, options.shot_height);
  // The whole file is read up front, so a malformed one is refused before any frame is played.
  if (!options.input_file.empty()) {
    std::string input_error;
    auto events = engine::ReadInputFile(options.input_file, input_error);
    if (!events) throw orv::cli::BadInput("cannot play the input file [" + options.input_file + "]: " + input_error);
    outputs.input = std::make_unique<engine::InputPlayback>(std::move(*events));
  }
  if (!options.shots_dir.empty()) {
    // With --force this deletes earlier frames, so it waits until the window, layout, lock and
    // input have succeeded; a run refused by one of those leaves the old frames in place.
    if (auto error = FrameShots::PrepareFolder(options.shots_dir, options.force)) throw orv::cli::BadInput(*error);
    outputs.shots = std::make_unique<FrameShots>(options.shots_dir, options.shot_every, stderr);
  }
  // The product name is known only once the layout is set, so the window opened earlier under a
  // plain title.
  if (outputs.window) outputs.window->SetTitle("orv-player " + engine::Application::productName());
  // Added once the data folder exists and is locked, since the report is written into it.
  if (options.layout.development_build)
    engine::Log::AddSink(std::make_shared<DeviceReportFile>(
        (std::filesystem::path(layout->persistent_data_path) / kDeviceReportFileName).string()));

  OrvRuntimeSettings::luaCallTimeLimitSeconds = options.lua_time_limit;
  // Megabytes to bytes: 1024 becomes 1073741824, and 0 stays 0 for no limit. Both limits are set
  // before Play has the game's module made.
  OrvRuntimeSettings::luaMemoryLimitBytes = static_cast<std::size_t>(options.lua_memory_mb * 1024 * 1024);
  // os.exit runs inside a frame, which counts as played.
  ScriptHooks hooks{log_file, [&options](int code) { Summarize(options, FramesRun() + 1, code, Ending::ScriptsQuit); }};
  // Registers the setup ahead of Play instead of preparing one environment, so a game restarted by
  // a script gets the same bindings and hooks. The copied hooks also keep the log file alive.
  LuaModule::SetEnvironmentSetup([hooks](const std::shared_ptr<binding::LuaEnv>& env) {
    GameGenConfig::SetUpEnvironment(env);
    InstallScriptHooks(env, hooks);
  });
  // A named local, so the service exists for the whole of Play and goes away only when this
  // function returns.
  const PlayerPushService push(options.push);

  const int code = Play(options, outputs, make_module, scene_setup);
  // Comes after Play, so lines logged during the shutdown are flushed as well.
  engine::Log::FlushAll();
  return code;
}

}  // namespace orvplayer
