#pragma once
// What the player changes in every Lua environment it boots: `print` also
// writes to the --log file. The game's scripts have no os.exit (the sandbox
// takes it away); `orv-player run` gives its script one, which calls
// BeforeScriptExit (the run's summary line) before the process ends.

#include <functional>
#include <memory>

#include "binding/lua_env.h"
#include "engine/log.h"

namespace orvplayer {

struct ScriptHooks {
  std::shared_ptr<engine::FileSink> log_file;  // may be null
  // Called with the exit code os.exit is about to end the process with.
  std::function<void(int code)> before_exit;
};

void InstallScriptHooks(const std::shared_ptr<binding::LuaEnv>& env, const ScriptHooks& hooks);
void BeforeScriptExit(int code);

}  // namespace orvplayer
