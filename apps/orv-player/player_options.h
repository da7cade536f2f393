#pragma once
// The options every orv-player command shares (package, folders, frames,
// logs, shots), and the boot that plays with them.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app_layout.h"
#include "cli/Program.h"
#include "push_options.h"

class LuaModule;

namespace orvplayer {

struct PlayerOptions {
  LayoutOptions layout;
  std::string platform;  // empty: not given, chosen from the package
  int frames = -1;
  double fps = 60.0;
  bool realtime = false;  // frames follow the wall clock
  std::string log_file;
  std::string shots_dir;
  int shot_every = 1;
  bool force = false;  // --force: replace an earlier run's frames in shots_dir
  // The screen: the size of the composited frames, saved or shown.
  int shot_width = 900;
  int shot_height = 500;
  std::string input_file;  // recorded input to play
  bool window = false;
  bool show_fps = false;
  int verbose = 0;  // -v: info lines, -vv: debug lines too
  // The scripts' limits (OrvRuntimeSettings): seconds a call into Lua may run, megabytes of heap.
  double lua_time_limit = 5.0;
  double lua_memory_mb = 1024;
  // Set by a command whose stdout is its own (`run`): no summary line there.
  bool quiet_summary = false;
  PushOptions push;
};

// Adds the shared options to the program; without a command it plays the package.
void AddPlayerOptions(orv::cli::Program& program, PlayerOptions& options);

// Makes the game's Lua module in place of the game's own one; called at each
// boot of the first scene (so again when a script restarts the game), with
// the environment setup in place, since the module's environment is made with it.
using LuaModuleFactory = std::function<std::shared_ptr<LuaModule>()>;

// The scene the player boots, again when a script loads it to restart the game.
inline constexpr std::string_view kFirstSceneName = "Start";

// Adds the first scene's extras a command asks for (a diagnostic screen),
// run each time the first scene is built (again when a script restarts the game).
using SceneSetup = std::function<void()>;

// Sets up logging and the app's layout, then boots and plays frames until the
// scripts quit, the frame limit passes or a script error ends the run.
// Returns the exit code.
int BootAndPlay(const PlayerOptions& options, const LuaModuleFactory& make_module = nullptr,
                const SceneSetup& scene_setup = nullptr);

}  // namespace orvplayer
