#pragma once
// The Lua module of `orv-player run SCRIPT.lua`: the boot is the game's own,
// but the entry is the given script file, run as a step sequence (a
// coroutine.yield() waits a frame); the app quits when the script ends. The
// script may come from standard input.

#include <optional>
#include <string>
#include <vector>

#include "lua/LuaModule.h"

namespace orvplayer {

// The script names standard input.
inline constexpr const char* kStandardInput = "-";

// The text of the script at `path` ("-": standard input, read to its end),
// or none with the reason in `error`.
std::optional<std::string> ReadScriptSource(const std::string& path, std::string& error);

class ScriptRunLuaModule : public LuaModule {
 public:
  // `scriptPath` is arg[0] and names the chunk; `source` is its text.
  ScriptRunLuaModule(std::string scriptPath, std::string source, std::vector<std::string> args);
  void LoadLuaEntry() override;

 private:
  std::string script_path_;
  std::string source_;
  std::vector<std::string> args_;
};

}  // namespace orvplayer
