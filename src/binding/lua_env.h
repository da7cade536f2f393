#pragma once
// One Lua 5.3 environment: a lua_State with the standard libraries, the
// classes registered into it and the custom module loaders of the game.
//
// Shared ownership: the environment lives in a std::shared_ptr and every
// value C++ keeps from it (LuaRef, LuaTable, LuaFunction, callbacks) holds a
// share, so the state closes when the last holder lets go. Close() closes it
// earlier (when the last share is caught in a cycle through C++ objects that
// scripts own); references into a closed environment stay safe and report
// LuaError when used.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binding/call_safety.h"
#include "binding/lua.h"
#include "binding/lua_allocator.h"
#include "binding/lua_error.h"
#include "binding/sandbox.h"

namespace engine {
class Object;
}

namespace binding {

class LuaRef;
class LuaTable;
class LuaFunction;
using LuaResults = std::vector<LuaRef>;

namespace detail {
class ClassRegistry;
}

struct LuaEnvOptions {
  // The heap; null: a LuaAllocator capped at memory_limit bytes (0: no cap).
  std::shared_ptr<LuaAllocator> allocator;
  std::size_t memory_limit = 0;
  // Seconds an outermost call into Lua may run; 0: no watchdog.
  double call_time_limit = 0;
  // Which files scripts may open by name; null: none.
  FilePolicy file_policy;
};

class LuaEnv : public std::enable_shared_from_this<LuaEnv> {
 public:
  // Finds a module by the name the script gave to require (passed by
  // reference, never changed) and returns its source text, or nothing so the
  // next searcher is tried.
  using Loader = std::function<std::optional<std::vector<std::uint8_t>>(std::string& module_name)>;
  // What a loader tried for a module it did not find, one "\n\t..." line per
  // try, for require's "module not found" error.
  using MissDescription = std::function<std::string(const std::string& module_name)>;

  static std::shared_ptr<LuaEnv> Create(LuaEnvOptions options = {});
  ~LuaEnv();
  LuaEnv(const LuaEnv&) = delete;
  LuaEnv& operator=(const LuaEnv&) = delete;

  // Runs a chunk of source text in the global environment and returns its
  // results (empty when it returns none). Precompiled chunks are refused.
  // Throws LuaError for syntax and run-time errors.
  LuaResults DoString(std::string_view chunk, std::string_view chunk_name = "chunk");
  LuaResults DoString(const std::vector<std::uint8_t>& chunk, std::string_view chunk_name = "chunk");

  // Loads source text as a function without running it. Throws LuaError for
  // syntax errors and precompiled chunks.
  LuaFunction Load(std::string_view chunk, std::string_view chunk_name = "chunk");

  // Registers a module searcher tried after package.preload; loaders added
  // later are tried after earlier ones.
  void AddLoader(Loader loader, MissDescription describe_miss = {});

  // Periodic housekeeping, once a frame: one incremental GC step.
  void Tick();

  LuaTable Globals();

  // Closes the state now, or when the outermost call into Lua returns if one
  // is running. Finalizers run, C++ objects held by scripts are released.
  void Close();
  bool IsClosed() const { return state_ == nullptr || closing_; }
  // True while lua_close runs the last finalizers.
  bool Closing() const { return closing_; }

  // The main thread; null once closed.
  lua_State* State() const { return state_; }

  LuaAllocator& Allocator() const { return *allocator_; }
  const FilePolicy& Files() const { return options_.file_policy; }
  double CallTimeLimit() const { return options_.call_time_limit; }

  // The environment a state (or any of its coroutines) belongs to.
  static LuaEnv& From(lua_State* L) { return **static_cast<LuaEnv**>(lua_getextraspace(L)); }

  // Internals shared by the binding machinery.
  detail::ClassRegistry& Classes() { return *classes_; }
  detail::ParkingLot& Parking() { return parking_; }
  // Registry slots for the values C++ keeps (LuaRef). TakeRef stores the
  // value at `index` and throws LuaError only when no slot can be reserved;
  // storing into a reserved slot allocates nothing, so it cannot raise.
  int TakeRef(lua_State* L, int index);
  void DropRef(int ref) noexcept;

  // Inline: every call from C++ into Lua passes here, and most environments
  // have no time limit.
  void EnterCall() {
    if (call_depth_++ != 0) return;
    expired_ = false;
    if (options_.call_time_limit > 0) ArmWatchdog();
  }
  void LeaveCall() {
    if (--call_depth_ == 0 && close_pending_) FinishPendingClose();
  }
  struct LoaderEntry {
    Loader loader;
    MissDescription describe_miss;
  };
  // The watchdog's view, for its hook.
  struct CallName {
    std::string_view function;
    std::string_view owner;
    const engine::Object* object = nullptr;
  };
  CallName& NextCallName() { return call_name_; }
  int CallDepth() const { return call_depth_; }
  bool WatchdogExpired();
  // Builds the watchdog's error text for the call running in L; never throws.
  const std::string& WatchdogMessage(lua_State* L) noexcept;

 private:
  explicit LuaEnv(LuaEnvOptions options);
  void Open();
  void CloseNow();
  void FinishPendingClose();
  void ArmWatchdog();
  LuaResults RunChunk(const char* data, std::size_t size, std::string_view chunk_name);
  void LoadChunk(const char* data, std::size_t size, const std::string& chunk_name);

  LuaEnvOptions options_;
  std::shared_ptr<LuaAllocator> allocator_;
  lua_State* state_ = nullptr;
  bool closing_ = false;
  bool close_pending_ = false;
  int call_depth_ = 0;
  int loader_count_ = 0;
  std::unique_ptr<detail::ClassRegistry> classes_;
  std::vector<std::unique_ptr<LoaderEntry>> loaders_;
  std::vector<int> free_refs_;
  int reserved_refs_ = 0;
  detail::ParkingLot parking_;
  CallName call_name_;
  std::int64_t deadline_ns_ = 0;  // steady clock
  bool expired_ = false;
  std::string watchdog_message_;
};

// Names the outermost call into Lua made while it lives, for the watchdog's
// message: NamedCall name(env, "Update", "LuaBehaviour", this). Nested calls
// keep the outermost name. `function` and `owner` must outlive the call.
class NamedCall {
 public:
  NamedCall(LuaEnv& env, std::string_view function, std::string_view owner, const engine::Object* object)
      : env_(env), saved_(env.NextCallName()) {
    if (env.CallDepth() == 0) env.NextCallName() = {function, owner, object};
  }
  ~NamedCall() { env_.NextCallName() = saved_; }
  NamedCall(const NamedCall&) = delete;
  NamedCall& operator=(const NamedCall&) = delete;

 private:
  LuaEnv& env_;
  LuaEnv::CallName saved_;
};

namespace detail {

// Keeps the environment alive and counts a call into Lua, so Close() from
// inside the call waits for it to return.
class CallScope {
 public:
  explicit CallScope(const std::shared_ptr<LuaEnv>& env) : env_(env) { env_->EnterCall(); }
  ~CallScope() { env_->LeaveCall(); }
  const std::shared_ptr<LuaEnv>& env() const { return env_; }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  std::shared_ptr<LuaEnv> env_;
};

// Throws LuaError("Lua environment is closed") for a closed or missing env.
[[noreturn]] void ThrowClosedEnvironment();
inline lua_State* OpenState(const std::shared_ptr<LuaEnv>& env) {
  if (!env || env->IsClosed()) ThrowClosedEnvironment();
  return env->State();
}

// Runs body(L, context) under lua_pcall with a traceback handler. body must
// hold no C++ objects and throw nothing (it may raise Lua errors). On success
// the body's results stay on the stack (nresults may be LUA_MULTRET) and the
// count is returned; on error the stack is restored and LuaError thrown.
int Protected(lua_State* L, lua_CFunction body, void* context, int nresults);

// The message handler of every protected call: leaves {message, traceback}.
int TracebackHandler(lua_State* L);

// Pops a LuaError's message and traceback off the value a failed pcall left.
LuaError PopError(lua_State* L);

}  // namespace detail
}  // namespace binding
