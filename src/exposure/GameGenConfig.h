#pragma once
// What scripts can reach: every class exposed to the Lua environment, in five
// lists filled once. Each list entry registers its classes in a new
// environment; SetUpEnvironment applies them all.

#include <memory>
#include <string>
#include <vector>

#include "binding/lua_env.h"

struct ExposedTypes {
  std::string name;  // the list entry's name, for listings and tests
  void (*Register)(const std::shared_ptr<binding::LuaEnv>& env);
};

class GameGenConfig {
 public:
  // The system's own classes and the kept platform packages' classes.
  static const std::vector<ExposedTypes>& CustomLuaCallMarnoc();
  // Standard-library types scripts use.
  static const std::vector<ExposedTypes>& SystemLuaCallMarnocList();
  // Engine classes, in the table "Engine".
  static const std::vector<ExposedTypes>& LuaCallMarnocListQuenda();
  // Callback shapes a script function may become. The binding turns a Lua
  // function into any std::function a bound member takes, so this list only
  // documents the shapes the system's members take.
  static const std::vector<std::string>& MarnocCallLua();
  // Members never bound ("Type.Member").
  static const std::vector<std::string>& BlackList();

  // Registers every list into a new environment (LuaModule's environment setup).
  static void SetUpEnvironment(const std::shared_ptr<binding::LuaEnv>& env);
};
