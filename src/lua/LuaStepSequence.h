#pragma once
// Drives a script function as an engine step sequence: the function runs in a
// Lua coroutine resumed once per frame. What it yields decides the wait:
// nothing or nil waits one frame, a number waits that many seconds of game
// time, a StepSequenceHandle waits until that sequence has ended.

#include <cstdint>
#include <memory>

#include "binding/lua_ref.h"
#include "engine/sequence.h"

class StepSequenceHandle {
 public:
  explicit StepSequenceHandle(engine::SequenceId id) : id_(id) {}
  engine::SequenceId id() const { return id_; }
  bool IsRunning() const;

 private:
  engine::SequenceId id_;
};

engine::Sequence RunLuaFunctionAsSequence(binding::LuaFunction function);

// Starts `function` as a sequence owned by `owner` (stops with it).
std::shared_ptr<StepSequenceHandle> StartLuaSequence(engine::Behaviour& owner, binding::LuaFunction function);
