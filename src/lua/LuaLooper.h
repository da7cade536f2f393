#pragma once
// Forwards the frame and app events to global script functions, fetched once
// when the environment is linked.

#include <memory>
#include <optional>

#include "binding/lua_env.h"
#include "binding/lua_ref.h"
#include "engine/behaviour.h"

class LuaLooper : public engine::Behaviour {
  ENGINE_OBJECT_TYPE(LuaLooper, engine::Behaviour, "LuaLooper")

 public:
  // Fetches the six global functions. On failure (no environment, a closed
  // one) the component destroys itself and the failure reaches the caller.
  void LinkToLua(const std::shared_ptr<binding::LuaEnv>& luaEnv);
  // Unlinks; the component stays.
  void Destroy();
  bool IsLinked() const { return luaEnv != nullptr; }

 protected:
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnApplicationQuit() override;
  void OnApplicationFocus(bool focus) override;
  void OnApplicationPause(bool paused) override;
  void OnDestroy() override;

 private:
  std::shared_ptr<binding::LuaEnv> luaEnv;
  std::optional<binding::LuaFunction> luaUpdate;
  std::optional<binding::LuaFunction> luaLateUpdate;
  std::optional<binding::LuaFunction> luaFixedUpdate;
  std::optional<binding::LuaFunction> luaOnApplicationQuit;
  std::optional<binding::LuaFunction> luaOnApplicationFocus;
  std::optional<binding::LuaFunction> luaOnApplicationPause;
};
