#pragma once
// The Lua module of `orv-player run SCRIPT.lua`: the boot is the game's own,
// but the entry is the given script file, run as a step sequence (a
// coroutine.yield() waits a frame); the app quits when the script ends.

#include <string>
#include <vector>

#include "lua/LuaModule.h"

namespace orvplayer {

// True when `path` names a regular file this process can open.
bool IsReadableFile(const std::string& path);

class ScriptRunLuaModule : public LuaModule {
 public:
  ScriptRunLuaModule(std::string scriptPath, std::vector<std::string> args);
  void LoadLuaEntry() override;

 private:
  std::string script_path_;
  std::vector<std::string> args_;
};

}  // namespace orvplayer
