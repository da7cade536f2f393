#include "script_run_module.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "binding/lua.h"
#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/whole_file.h"
#include "lua/LuaCoroutineRunner.h"
#include "lua/LuaStepSequence.h"

namespace orvplayer {
namespace {

std::string ReadScript(const std::string& path) {
  std::string text;
  if (const engine::FileStatus status = engine::ReadWholeFile(path, text); status.failed())
    throw std::runtime_error("cannot read the script [" + path + "]");
  return text;
}

// os.exit ends the process at once: flush what the engine has logged first.
int FlushingExit(lua_State* L) {
  engine::Log::FlushAll();
  std::fflush(stdout);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 0);
  return 0;
}

engine::Sequence RunThenQuit(binding::LuaFunction chunk) {
  co_await RunLuaFunctionAsSequence(std::move(chunk));
  engine::Application::Quit(0);
}

}  // namespace

bool IsReadableFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  return std::ifstream(path, std::ios::binary).good();
}

ScriptRunLuaModule::ScriptRunLuaModule(std::string scriptPath, std::vector<std::string> args)
    : script_path_(std::move(scriptPath)), args_(std::move(args)) {}

void ScriptRunLuaModule::LoadLuaEntry() {
  const std::string source = ReadScript(script_path_);
  lua_State* L = ENV()->State();

  lua_createtable(L, static_cast<int>(args_.size()), 1);
  lua_pushstring(L, script_path_.c_str());
  lua_rawseti(L, -2, 0);
  for (std::size_t i = 0; i < args_.size(); ++i) {
    lua_pushstring(L, args_[i].c_str());
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  lua_setglobal(L, "arg");

  lua_getglobal(L, "os");
  lua_getfield(L, -1, "exit");
  lua_pushcclosure(L, FlushingExit, 1);
  lua_setfield(L, -2, "exit");
  lua_pop(L, 1);

  const std::string chunk_name = LuaChunkName(script_path_);
  if (luaL_loadbufferx(L, source.data(), source.size(), chunk_name.c_str(), "t") != LUA_OK) {
    std::string message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "cannot load the script";
    lua_pop(L, 1);
    throw binding::LuaError(message);
  }
  binding::LuaFunction chunk(binding::LuaRef::FromStack(L, -1));
  lua_pop(L, 1);

  auto runner_object = engine::GameObject::Create("ScriptRun");
  auto runner = runner_object->AddComponent<LuaCoroutineRunner>();
  runner->StartSequence(RunThenQuit(std::move(chunk)));
}

}  // namespace orvplayer
