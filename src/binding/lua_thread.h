#pragma once
// A Lua coroutine driven from C++ (engine step sequences): created and
// resumed without a raw API call outside the binding. Every step that may
// allocate runs protected, so a memory error surfaces as LuaError.

#include <memory>

#include "binding/lua_ref.h"

namespace binding {

class LuaThread {
 public:
  enum class Status { Yielded, Finished };

  // A new coroutine that runs `function` at its first Resume. Throws LuaError.
  explicit LuaThread(const LuaFunction& function);

  // Runs the coroutine until it yields or returns; the yielded values or the
  // function's results come back in `values`. A Lua error inside it throws
  // LuaError with the message and the coroutine's traceback, and leaves it
  // dead. Each resume is an outermost call for the watchdog.
  Status Resume(LuaResults& values);

  // False once the environment has closed or the coroutine has ended.
  bool Alive() const;
  const std::shared_ptr<LuaEnv>& Env() const { return thread_.Env(); }

 private:
  LuaRef thread_;  // keeps the coroutine from the collector
  lua_State* state_ = nullptr;
  bool done_ = false;
};

}  // namespace binding
