#pragma once
// A behaviour that scripts create with a table they hold. Its frame calls are
// forwarded only while the script enables them, through functions the script
// fetched in advance or, failing that, by name on every call.

#include <memory>
#include <optional>
#include <string_view>

#include "binding/lua_ref.h"
#include "engine/behaviour.h"
#include "engine/game_object.h"

class LuaBehaviour : public engine::Behaviour {
  ENGINE_OBJECT_TYPE(LuaBehaviour, engine::Behaviour, "LuaBehaviour")

 public:
  static std::shared_ptr<LuaBehaviour> Create(const std::shared_ptr<engine::GameObject>& attach,
                                              binding::LuaTable luaTable);

  bool enableCallUpdate = false;
  bool enableCallLateUpdate = false;
  bool enableCallFixedUpdate = false;

  // The results of the table's function funcName called with args, or none
  // when there is no table or no such function.
  std::optional<binding::LuaResults> CallLuaFunction(std::string_view funcName, const binding::LuaResults& args);
  std::optional<binding::LuaTable> GetLuaTable() const { return _cacheTable; }
  // For "Update", "LateUpdate" and "FixedUpdate" only (exact names).
  void PreloadLuaFunction(std::string_view funcName);
  void PreloadLuaFunctionAndSetEnabled(std::string_view funcName);
  void UnloadPreloadedLuaFunction(std::string_view funcName);

 protected:
  virtual void LuaAwake();
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;
  void OnDestroy() override;

 private:
  struct FrameCall {
    std::optional<binding::LuaFunction>* preloaded;
    bool* enabled;
  };
  std::optional<FrameCall> FrameCallFor(std::string_view funcName);
  void ForwardFrame(bool enabled, const std::optional<binding::LuaFunction>& preloaded, std::string_view name);
  // Calls with (table, this behaviour), as every engine call is forwarded.
  void CallWithSelf(const binding::LuaTable& table, std::string_view funcName);
  void CallWithSelf(const binding::LuaTable& table, const binding::LuaFunction& fn, std::string_view funcName);

  std::optional<binding::LuaTable> _cacheTable;
  std::optional<binding::LuaFunction> preloadedLuaUpdateFunc;
  std::optional<binding::LuaFunction> preloadedLuaLateUpdateFunc;
  std::optional<binding::LuaFunction> preloadedLuaFixedUpdateFunc;
};
