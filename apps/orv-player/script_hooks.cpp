#include "script_hooks.h"

#include <cstdio>
#include <cstdlib>

#include "binding/lua.h"

namespace orvplayer {
namespace {

// The hooks outlive no environment of theirs: the player boots one game.
ScriptHooks& Installed() {
  static ScriptHooks hooks;
  return hooks;
}

// Lua's own print first (stdout), then the same text as one line of the log file.
int PrintAlsoToLog(lua_State* L) {
  const int count = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  for (int i = 1; i <= count; ++i) lua_pushvalue(L, i);
  lua_call(L, count, 0);
  if (!Installed().log_file) return 0;
  std::string line = "PRINT: ";
  for (int i = 1; i <= count; ++i) {
    std::size_t length = 0;
    const char* text = luaL_tolstring(L, i, &length);
    if (i > 1) line.push_back('\t');
    line.append(text, length);
    lua_pop(L, 1);
  }
  Installed().log_file->WriteLine(line);
  return 0;
}

// The code os.exit ends with, as Lua computes it: true or none is success.
int ExitCodeOf(lua_State* L) {
  if (lua_isboolean(L, 1)) return lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
  return static_cast<int>(luaL_optinteger(L, 1, EXIT_SUCCESS));
}

// os.exit ends the process at once: say how the run ended and flush first.
int FlushingExit(lua_State* L) {
  if (Installed().before_exit) Installed().before_exit(ExitCodeOf(L));
  engine::Log::FlushAll();
  std::fflush(stdout);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 0);
  return 0;
}

}  // namespace

void InstallScriptHooks(const std::shared_ptr<binding::LuaEnv>& env, const ScriptHooks& hooks) {
  Installed() = hooks;
  lua_State* L = env->State();
  lua_getglobal(L, "print");
  lua_pushcclosure(L, PrintAlsoToLog, 1);
  lua_setglobal(L, "print");

  lua_getglobal(L, "os");
  lua_getfield(L, -1, "exit");
  lua_pushcclosure(L, FlushingExit, 1);
  lua_setfield(L, -2, "exit");
  lua_pop(L, 1);
}

}  // namespace orvplayer
