#pragma once
// What scripts can reach: every class exposed to the Lua environment, in five
// lists filled once. Each entry of the three class lists is one registration
// function (one file of src/exposure) with the names, as scripts see them, of
// every class, static class and enumeration it registers; tests hold the
// names to what the registration makes, so the lists are the truth.
//
// Adding a class: see docs/ARCHITECTURE.md ("Exposing a class to scripts").

#include <memory>
#include <string>
#include <vector>

#include "binding/api.h"
#include "binding/lua_env.h"

struct ExposedTypes {
  std::string name;  // the entry's name, for listings
  void (*Register)(const std::shared_ptr<binding::LuaEnv>& env);
  // Script names of the types the entry makes ("Billiards.Number2D"). An entry
  // may also add members to types an earlier entry made.
  std::vector<std::string> types;
};

class GameGenConfig {
 public:
  // The system's own classes and the kept platform packages' classes.
  static const std::vector<ExposedTypes>& CustomLuaCallMarnoc();
  // Standard-library types scripts use (the table "System").
  static const std::vector<ExposedTypes>& SystemLuaCallMarnocList();
  // Engine classes, in the table "Engine".
  static const std::vector<ExposedTypes>& LuaCallMarnocListQuenda();
  // Callback shapes a script function may become, as the listing writes them
  // ("function(integer)"): exactly the shapes the exposed members take.
  static const std::vector<std::string>& MarnocCallLua();
  // Members never bound ("Engine.Behaviour.runInEditMode"): editor-only and
  // other platforms' members of the engine and the standard library.
  static const std::vector<std::string>& BlackList();

  // Registers every list into a new environment (LuaModule's environment setup).
  static void SetUpEnvironment(const std::shared_ptr<binding::LuaEnv>& env);

  // The three class lists in registration order, with their names.
  struct ClassList {
    const char* field;  // "CustomLuaCallMarnoc"
    const char* title;  // "own classes"
    const std::vector<ExposedTypes>* entries;
  };
  static const std::vector<ClassList>& ClassLists();

  // Everything scripts reach, registered into `env` (a new environment),
  // each type under the entry that made it.
  struct ListedEntry {
    const ClassList* list;
    const ExposedTypes* entry;
    std::vector<binding::ApiType> types;
  };
  static std::vector<ListedEntry> Listing(const std::shared_ptr<binding::LuaEnv>& env);
};
