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

}  // namespace

void InstallScriptHooks(const std::shared_ptr<binding::LuaEnv>& env, const ScriptHooks& hooks) {
  Installed() = hooks;
  lua_State* L = env->State();
  lua_getglobal(L, "print");
  lua_pushcclosure(L, PrintAlsoToLog, 1);
  lua_setglobal(L, "print");
}

void BeforeScriptExit(int code) {
  if (Installed().before_exit) Installed().before_exit(code);
}

}  // namespace orvplayer
