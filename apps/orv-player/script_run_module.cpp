#include "script_run_module.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "binding/namespace.h"
#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/whole_file.h"
#include "lua/LuaCoroutineRunner.h"
#include "lua/LuaStepSequence.h"
#include "script_hooks.h"

namespace orvplayer {
namespace {

// Far above any script's size; a bound so that a device or a stream without
// end is refused instead of filling memory.
constexpr std::size_t kMaxScriptBytes = 64u << 20;

std::string TooLarge() { return "it is larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB"; }

// Standard input, which has no size to check first.
std::optional<std::string> ReadBounded(std::istream& in, std::string& error) {
  std::string text;
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxScriptBytes) {
      error = TooLarge();
      return std::nullopt;
    }
  }
  if (in.bad()) {
    error = "a read failed";
    return std::nullopt;
  }
  return text;
}

// The game's environment has no os.exit; a script run may end the process
// with a status, as a Lua program does: true or none 0, false 1, or a number.
// The run's summary and the logs come first.
[[noreturn]] void ExitWith(const std::optional<binding::LuaRef>& status) {
  int code = EXIT_SUCCESS;
  if (status && status->Type() == LUA_TBOOLEAN)
    code = status->As<bool>() ? EXIT_SUCCESS : EXIT_FAILURE;
  else if (status && status->Type() == LUA_TNUMBER)
    code = status->As<int>();
  BeforeScriptExit(code);
  engine::Log::FlushAll();
  std::fflush(stdout);
  std::exit(code);
}

engine::Sequence RunThenQuit(binding::LuaFunction chunk) {
  co_await RunLuaFunctionAsSequence(std::move(chunk));
  engine::Application::Quit(0);
}

}  // namespace

std::optional<std::string> ReadScriptSource(const std::string& path, std::string& error) {
  if (path == kStandardInput) return ReadBounded(std::cin, error);
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(status)) {
    error = "it is a folder, not a script file";
    return std::nullopt;
  }
  if (!std::filesystem::exists(status)) {
    error = "no such file";
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error = "it is not a regular file";
    return std::nullopt;
  }
  std::string text;
  if (const engine::FileStatus read = engine::ReadWholeFile(path, text, kMaxScriptBytes); read.failed()) {
    error = read.code() == EFBIG ? TooLarge() : read.reason();
    return std::nullopt;
  }
  return text;
}

ScriptRunLuaModule::ScriptRunLuaModule(std::string scriptPath, std::string source, std::vector<std::string> args)
    : script_path_(std::move(scriptPath)), source_(std::move(source)), args_(std::move(args)) {}

void ScriptRunLuaModule::LoadLuaEntry() {
  const std::shared_ptr<binding::LuaEnv>& env = ENV();

  binding::LuaTable arg = binding::LuaTable::Create(env);
  arg.SetAt(0, script_path_);
  for (std::size_t i = 0; i < args_.size(); ++i) arg.SetAt(static_cast<lua_Integer>(i + 1), args_[i]);
  env->Globals().Set("arg", arg);
  binding::Namespace(env, "os").Function("exit", [](std::optional<binding::LuaRef> status) { ExitWith(status); });

  // Lua's own name for a chunk read from standard input.
  const std::string chunk_name = script_path_ == kStandardInput ? "=stdin" : LuaChunkName(script_path_);
  binding::LuaFunction chunk = env->Load(source_, chunk_name);

  auto runner_object = engine::GameObject::Create("ScriptRun");
  auto runner = runner_object->AddComponent<LuaCoroutineRunner>();
  runner->StartSequence(RunThenQuit(std::move(chunk)));
}

}  // namespace orvplayer
