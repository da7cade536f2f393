#include "script_run_module.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "binding/namespace.h"
#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "lua/LuaCoroutineRunner.h"
#include "lua/LuaStepSequence.h"

namespace orvplayer {
namespace {

std::string ReadScript(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the script [" + path + "]");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The game's environment has no os.exit; a script run may end the process
// with a status, as a Lua program does: true or none 0, false 1, or a number.
// The engine's log is flushed first.
[[noreturn]] void ExitWith(const std::optional<binding::LuaRef>& status) {
  int code = EXIT_SUCCESS;
  if (status && status->Type() == LUA_TBOOLEAN)
    code = status->As<bool>() ? EXIT_SUCCESS : EXIT_FAILURE;
  else if (status && status->Type() == LUA_TNUMBER)
    code = status->As<int>();
  engine::Log::FlushAll();
  std::fflush(stdout);
  std::exit(code);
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
  const std::shared_ptr<binding::LuaEnv>& env = ENV();

  binding::LuaTable arg = binding::LuaTable::Create(env);
  arg.SetAt(0, script_path_);
  for (std::size_t i = 0; i < args_.size(); ++i) arg.SetAt(static_cast<lua_Integer>(i + 1), args_[i]);
  env->Globals().Set("arg", arg);
  binding::Namespace(env, "os").Function("exit", [](std::optional<binding::LuaRef> status) { ExitWith(status); });

  binding::LuaFunction chunk = env->Load(source, LuaChunkName(script_path_));
  auto runner_object = engine::GameObject::Create("ScriptRun");
  auto runner = runner_object->AddComponent<LuaCoroutineRunner>();
  runner->StartSequence(RunThenQuit(std::move(chunk)));
}

}  // namespace orvplayer
