#include "lua/LuaStepSequence.h"

#include <optional>
#include <string>

#include "binding/lua.h"
#include "binding/lua_error.h"
#include "engine/behaviour.h"

bool StepSequenceHandle::IsRunning() const { return engine::IsSequenceRunning(id_); }

namespace {

// Owns the Lua thread through a registry reference, so the collector keeps it
// while the engine holds the sequence.
class LuaThread {
 public:
  explicit LuaThread(const binding::LuaFunction& function) : env_(function.Env()) {
    lua_State* L = env_->State();
    if (!L) throw binding::LuaError("Lua environment is closed");
    thread_ = lua_newthread(L);
    ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
    function.Push(thread_);
  }
  ~LuaThread() {
    if (lua_State* L = env_->State(); L && !env_->IsClosed()) luaL_unref(L, LUA_REGISTRYINDEX, ref_);
  }
  LuaThread(const LuaThread&) = delete;
  LuaThread& operator=(const LuaThread&) = delete;

  bool Alive() const { return !env_->IsClosed(); }
  lua_State* thread() const { return thread_; }

 private:
  std::shared_ptr<binding::LuaEnv> env_;
  lua_State* thread_ = nullptr;
  int ref_ = LUA_NOREF;
};

// What a yield asked for.
struct Wait {
  enum Kind { Frame, Seconds, Sequence } kind = Frame;
  double seconds = 0;
  std::shared_ptr<StepSequenceHandle> handle;
};

Wait ReadYield(lua_State* co) {
  Wait wait;
  if (lua_gettop(co) == 0) return wait;
  if (lua_type(co, 1) == LUA_TNUMBER) {
    wait.kind = Wait::Seconds;
    wait.seconds = lua_tonumber(co, 1);
  } else if (lua_type(co, 1) == LUA_TUSERDATA) {
    binding::LuaRef value = binding::LuaRef::FromStack(co, 1);
    if (value.Is<std::shared_ptr<StepSequenceHandle>>()) {
      wait.kind = Wait::Sequence;
      wait.handle = value.As<std::shared_ptr<StepSequenceHandle>>();
    }
  }
  lua_settop(co, 0);
  return wait;
}

}  // namespace

engine::Sequence RunLuaFunctionAsSequence(binding::LuaFunction function) {
  LuaThread thread(function);
  for (;;) {
    if (!thread.Alive()) co_return;
    lua_State* co = thread.thread();
    const int status = lua_resume(co, nullptr, 0);
    if (status == LUA_OK) co_return;
    if (status != LUA_YIELD) {
      std::string message = lua_tostring(co, -1) ? lua_tostring(co, -1) : "error object is not a string";
      luaL_traceback(co, co, nullptr, 0);
      std::string traceback = lua_tostring(co, -1) ? lua_tostring(co, -1) : "";
      lua_settop(co, 0);
      throw binding::LuaError(message, traceback);
    }
    // Named awaiters and no switch: GCC 12 corrupted the temporary condition
    // of a co_await inside a case block (a crash on the first wait for
    // another sequence).
    const Wait wait = ReadYield(co);
    if (wait.kind == Wait::Sequence) {
      engine::WaitUntil untilDone{[handle = wait.handle] { return !handle->IsRunning(); }};
      co_await untilDone;
    } else if (wait.kind == Wait::Seconds) {
      engine::WaitSeconds seconds{static_cast<float>(wait.seconds)};
      co_await seconds;
    } else {
      co_await engine::NextFrame{};
    }
  }
}

std::shared_ptr<StepSequenceHandle> StartLuaSequence(engine::Behaviour& owner, binding::LuaFunction function) {
  return std::make_shared<StepSequenceHandle>(owner.StartSequence(RunLuaFunctionAsSequence(std::move(function))));
}
