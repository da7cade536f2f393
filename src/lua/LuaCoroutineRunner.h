#pragma once
#include "engine/behaviour.h"

// An empty behaviour that scripts attach to a scene object to run step
// sequences (script functions driven once per frame) on it.
class LuaCoroutineRunner : public engine::Behaviour {
  ENGINE_OBJECT_TYPE(LuaCoroutineRunner, engine::Behaviour, "LuaCoroutineRunner")
};
