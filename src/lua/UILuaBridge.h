#pragma once
// Runs the script file named by luaPath when its object wakes, binds the
// table the script returns (or the instance its "new" makes) and forwards the
// engine's calls to that table's functions by name.

#include <optional>
#include <string>
#include <vector>

#include "binding/lua_ref.h"
#include "engine/behaviour.h"
#include "lua/Injection.h"

class UILuaBridge : public engine::Behaviour {
  ENGINE_OBJECT_TYPE(UILuaBridge, engine::Behaviour, "UILuaBridge")

 public:
  std::string luaPath;
  std::vector<Injection> injections;

  // Runs luaPath through the current game's Lua module and binds the result.
  // Throws when the script cannot be read, fails, returns a first value that
  // is not a table, or its "new" returns no value.
  void LinkToLua(const std::string& luaPath);

  const std::optional<binding::LuaTable>& BoundTable() const { return _luaTable; }

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnApplicationQuit() override;
  void OnApplicationFocus(bool focus) override;
  void OnApplicationPause(bool paused) override;
  void OnDestroy() override;

 private:
  void CallByName(const char* name);

  std::optional<binding::LuaTable> _luaTable;
  // Fetched once when the object wakes; later additions to the table are not seen.
  std::optional<binding::LuaFunction> _luaUpdate;
  std::optional<binding::LuaFunction> _luaLateUpdate;
  std::optional<binding::LuaFunction> _luaFixedUpdate;
};
