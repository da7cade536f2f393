#include "lua/LuaLooper.h"

#include <stdexcept>

#include "binding/live_ref.h"
#include "engine/destroy.h"
#include "engine/time.h"

void LuaLooper::LinkToLua(const std::shared_ptr<binding::LuaEnv>& env) {
  try {
    if (!env) throw std::invalid_argument("LuaLooper.LinkToLua: no Lua environment given");
    binding::LuaTable globals = env->Globals();
    luaEnv = env;
    luaUpdate = globals.GetFunction("Update");
    luaLateUpdate = globals.GetFunction("LateUpdate");
    luaFixedUpdate = globals.GetFunction("FixedUpdate");
    luaOnApplicationQuit = globals.GetFunction("OnApplicationQuit");
    luaOnApplicationFocus = globals.GetFunction("OnApplicationFocus");
    luaOnApplicationPause = globals.GetFunction("OnApplicationPause");
  } catch (...) {
    Destroy();
    engine::Destroy(shared_from_this());
    throw;
  }
}

void LuaLooper::Destroy() {
  if (!luaEnv) return;
  luaEnv.reset();
  luaUpdate.reset();
  luaLateUpdate.reset();
  luaFixedUpdate.reset();
  luaOnApplicationQuit.reset();
  luaOnApplicationFocus.reset();
  luaOnApplicationPause.reset();
}

void LuaLooper::Update() {
  if (IsLive(luaUpdate)) luaUpdate->Call(engine::Time::deltaTime(), engine::Time::unscaledDeltaTime());
}

void LuaLooper::LateUpdate() {
  if (IsLive(luaLateUpdate)) luaLateUpdate->Call();
}

void LuaLooper::FixedUpdate() {
  if (IsLive(luaFixedUpdate)) luaFixedUpdate->Call(engine::Time::fixedDeltaTime());
}

void LuaLooper::OnApplicationQuit() {
  if (IsLive(luaOnApplicationQuit)) luaOnApplicationQuit->Call();
}

void LuaLooper::OnApplicationFocus(bool focus) {
  if (IsLive(luaOnApplicationFocus)) luaOnApplicationFocus->Call(focus);
}

void LuaLooper::OnApplicationPause(bool paused) {
  if (IsLive(luaOnApplicationPause)) luaOnApplicationPause->Call(paused);
}

void LuaLooper::OnDestroy() { Destroy(); }
