/*
 * Fetches six global Lua functions in one go and calls them from the matching engine events.
 * LinkToLua fills the slots, the event methods call a slot only while it is live, and Destroy
 * empties them all. A global the script lacks leaves its slot empty and its event is skipped; one
 * replaced afterwards is not noticed until LinkToLua runs again.
 */
#include "lua/LuaLooper.h"

#include <stdexcept>

#include "binding/live_ref.h"
#include "engine/destroy.h"
#include "engine/time.h"

void LuaLooper::LinkToLua(const std::shared_ptr<binding::LuaEnv>& env) {
  try {
    if (!env) throw std::invalid_argument("LuaLooper.LinkToLua: no Lua environment given");
    binding::LuaTable globals = env->Globals();
    // Set before the six lookups because Destroy returns early without it: if the third lookup
    // throws, the two functions already stored are still released by the catch block.
    luaEnv = env;
    luaUpdate = globals.GetFunction("Update");
    luaLateUpdate = globals.GetFunction("LateUpdate");
    luaFixedUpdate = globals.GetFunction("FixedUpdate");
    luaOnApplicationQuit = globals.GetFunction("OnApplicationQuit");
    luaOnApplicationFocus = globals.GetFunction("OnApplicationFocus");
    luaOnApplicationPause = globals.GetFunction("OnApplicationPause");
  } catch (...) {
    Destroy();
    // Qualified, since plain Destroy here is the member that only unlinks; this one removes the
    // component itself.
    engine::Destroy(shared_from_this());
    throw;
  }
}

void LuaLooper::Destroy() {
  // Slots are filled only after luaEnv is set, so no environment means nothing to release, and a
  // second call, such as the one from OnDestroy, does nothing.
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
  if (!IsLive(luaUpdate)) return;
  binding::NamedCall name(*luaUpdate->Env(), "Update", "LuaLooper", this);
  luaUpdate->Call(engine::Time::deltaTime(), engine::Time::unscaledDeltaTime());
}

void LuaLooper::LateUpdate() {
  if (!IsLive(luaLateUpdate)) return;
  binding::NamedCall name(*luaLateUpdate->Env(), "LateUpdate", "LuaLooper", this);
  luaLateUpdate->Call();
}

void LuaLooper::FixedUpdate() {
  if (!IsLive(luaFixedUpdate)) return;
  binding::NamedCall name(*luaFixedUpdate->Env(), "FixedUpdate", "LuaLooper", this);
  luaFixedUpdate->Call(engine::Time::fixedDeltaTime());
}

void LuaLooper::OnApplicationQuit() {
  if (!IsLive(luaOnApplicationQuit)) return;
  binding::NamedCall name(*luaOnApplicationQuit->Env(), "OnApplicationQuit", "LuaLooper", this);
  luaOnApplicationQuit->Call();
}

void LuaLooper::OnApplicationFocus(bool focus) {
  if (!IsLive(luaOnApplicationFocus)) return;
  binding::NamedCall name(*luaOnApplicationFocus->Env(), "OnApplicationFocus", "LuaLooper", this);
  luaOnApplicationFocus->Call(focus);
}

void LuaLooper::OnApplicationPause(bool paused) {
  if (!IsLive(luaOnApplicationPause)) return;
  binding::NamedCall name(*luaOnApplicationPause->Env(), "OnApplicationPause", "LuaLooper", this);
  luaOnApplicationPause->Call(paused);
}

void LuaLooper::OnDestroy() { Destroy(); }
