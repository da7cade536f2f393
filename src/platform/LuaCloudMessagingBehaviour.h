#pragma once
// The script side of cloud messaging: a behaviour that holds one messaging
// solution and calls the functions of a script table for its own life and for
// every event of the push service, each looked up by exact name at call time
// and called with the table first. Missing tables and functions are skipped;
// script errors reach the caller. The warning goes straight to the engine's
// log. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "binding/lua_ref.h"
#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "platform/ICloudMessagingSolution.h"

class LuaCloudMessagingBehaviour final : public engine::Behaviour {
  ENGINE_OBJECT_TYPE(LuaCloudMessagingBehaviour, engine::Behaviour, "LuaCloudMessagingBehaviour")

 public:
  LuaCloudMessagingBehaviour() = default;

  // None when attach is absent or destroyed; otherwise a new behaviour on it,
  // after the script's "Awake" ran.
  static std::shared_ptr<LuaCloudMessagingBehaviour> Create(const std::shared_ptr<engine::GameObject>& attach,
                                                            std::optional<binding::LuaTable> luaTable);

  std::optional<binding::LuaTable> GetLuaTable() const { return luaTable; }

  // True once a solution is held (also when its initialisation failed).
  bool CheckAndInitCloudMessaging(std::string_view solutionName);
  std::optional<std::string> GetSolutionName() const;
  bool IsInitialized() const;
  CloudMessagingSolutionState GetSolutionState() const;
  std::optional<std::string> GetSolutionToken() const;

  // The solution's events.
  void OnCloudTokenReceived(const std::string& solutionName, const std::string& token);
  void OnCloudMessageReceived(const std::string& solutionName, const std::optional<std::string>& msg);

 protected:
  // The function's results, or none when the table or the function is missing.
  std::optional<binding::LuaResults> CallLuaFunction(std::string_view funcName, const binding::LuaResults& args);
  void OnDestroy() override;

 private:
  template <class... Args>
  void CallScript(std::string_view funcName, const Args&... args);

  std::optional<binding::LuaTable> luaTable;
  std::shared_ptr<ICloudMessagingSolution> solution;
};
