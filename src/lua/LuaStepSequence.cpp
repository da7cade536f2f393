/*
 * Runs a Lua function as an engine coroutine. Each turn resumes the Lua thread, turns what it
 * yielded into a Wait and suspends on the matching awaiter, until the thread finishes or is no
 * longer alive. StartLuaSequence gives this coroutine to the owning behaviour and returns a
 * handle, which another script function can yield to wait for its end.
 */
#include "lua/LuaStepSequence.h"

#include <optional>
#include <string>

#include "binding/lua_error.h"
#include "binding/lua_thread.h"
#include "engine/behaviour.h"

bool StepSequenceHandle::IsRunning() const { return engine::IsSequenceRunning(id_); }

namespace {

// What a yield asked for.
struct Wait {
  enum Kind { Frame, Seconds, Sequence } kind = Frame;
  double seconds = 0;
  std::shared_ptr<StepSequenceHandle> handle;
};

Wait ReadYield(const binding::LuaResults& values) {
  Wait wait;
  if (values.empty()) return wait;
  const binding::LuaRef& first = values.front();
  // Only the first yielded value counts and its type must match: the string "2" is not a number,
  // so it waits one frame like any other value not handled here.
  if (first.Type() == LUA_TNUMBER) {
    wait.kind = Wait::Seconds;
    wait.seconds = first.As<double>();
  } else if (first.Type() == LUA_TUSERDATA && first.Is<std::shared_ptr<StepSequenceHandle>>()) {
    wait.kind = Wait::Sequence;
    wait.handle = first.As<std::shared_ptr<StepSequenceHandle>>();
  }
  return wait;
}

}  // namespace

// The function is taken by value so that it lives in the coroutine frame; a reference could dangle
// after the first suspension.
engine::Sequence RunLuaFunctionAsSequence(binding::LuaFunction function) {
  binding::LuaThread thread(function);
  binding::LuaResults values;
  for (;;) {
    if (!thread.Alive()) co_return;
    if (thread.Resume(values) == binding::LuaThread::Status::Finished) co_return;
    // Named awaiters and no switch: GCC 12 corrupted the temporary condition
    // of a co_await inside a case block (a crash on the first wait for
    // another sequence).
    const Wait wait = ReadYield(values);
    // The wait already has what it needs, so the yielded references are not held while suspended.
    values.clear();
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
