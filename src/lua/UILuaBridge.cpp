/*
 * Binds one Lua table to an engine object and passes the object's life cycle calls on to it. Awake
 * runs the script through LinkToLua, which sets _luaTable, and then caches the three per-frame
 * functions; the other callbacks look their function up at each call. A missing table or function
 * makes a callback do nothing. OnDestroy empties all these references, so later callbacks find
 * nothing to call.
 */
#include "lua/UILuaBridge.h"

#include <stdexcept>

#include "base/OrvGameContext.h"
#include "binding/live_ref.h"
#include "engine/log.h"
#include "lua/LuaModule.h"

namespace {

// lua_typename reads no state in Lua 5.3.
std::string DescribeLuaType(const binding::LuaRef& value) { return lua_typename(nullptr, value.Type()); }

}  // namespace

void UILuaBridge::LinkToLua(const std::string& path) {
  if (path.empty()) return;
  auto module = OrvCurrentGame::Lua();
  if (!module) throw std::runtime_error("LinkToLua luaPath[" + path + "]: there is no current game with a Lua module");
  // A script without a return statement gives an empty list and leaves the current binding as it
  // was, while one that returns nil gives one value and fails the table test below.
  binding::LuaResults results = module->DoFile(path);
  if (results.empty()) return;

  const binding::LuaRef& first = results.front();
  if (!first.IsTable())
    throw std::runtime_error("LinkToLua luaPath[" + path + "]: the script returned a " + DescribeLuaType(first) +
                             ", not a table");
  binding::LuaTable scriptTable(first);

  binding::LuaTable injectionTable = binding::LuaTable::Create(scriptTable.Env());
  // Of two injections with the same name, the later value stays.
  for (const Injection& injection : injections) injectionTable.Set(injection.name, injection.value);

  if (auto create = scriptTable.GetFunction("new")) {
    auto self = std::static_pointer_cast<UILuaBridge>(shared_from_this());
    binding::LuaResults made = create->Call(self, injectionTable);
    if (made.empty())
      throw std::runtime_error("LinkToLua luaPath[" + path + "]: the script's \"new\" returned no value");
    // A "new" that returns something other than a table, such as nil or false, is no error: the
    // bridge ends up unbound and its callbacks do nothing.
    if (made.front().IsTable())
      _luaTable = binding::LuaTable(made.front());
    else
      _luaTable.reset();
  } else {
    _luaTable = std::move(scriptTable);
  }
}

void UILuaBridge::Awake() {
  engine::Log::Info(luaPath);
  LinkToLua(luaPath);
  if (!_luaTable) return;
  // Taken before the script's own Awake runs, so an Update function that Awake puts into the table
  // is not picked up by the per-frame calls.
  _luaUpdate = _luaTable->GetFunction("Update");
  _luaLateUpdate = _luaTable->GetFunction("LateUpdate");
  _luaFixedUpdate = _luaTable->GetFunction("FixedUpdate");
  CallByName("Awake");
}

void UILuaBridge::Start() { CallByName("Start"); }

void UILuaBridge::Update() {
  if (!IsLive(_luaUpdate)) return;
  binding::NamedCall name(*_luaUpdate->Env(), "Update", "UILuaBridge", this);
  _luaUpdate->Call(_luaTable);
}

void UILuaBridge::LateUpdate() {
  if (!IsLive(_luaLateUpdate)) return;
  binding::NamedCall name(*_luaLateUpdate->Env(), "LateUpdate", "UILuaBridge", this);
  _luaLateUpdate->Call(_luaTable);
}

void UILuaBridge::FixedUpdate() {
  if (!IsLive(_luaFixedUpdate)) return;
  binding::NamedCall name(*_luaFixedUpdate->Env(), "FixedUpdate", "UILuaBridge", this);
  _luaFixedUpdate->Call(_luaTable);
}

void UILuaBridge::OnApplicationQuit() { CallByName("OnApplicationQuit"); }

// Does not go through CallByName, because that passes no argument besides the table.
void UILuaBridge::OnApplicationFocus(bool focus) {
  if (!IsLive(_luaTable)) return;
  binding::NamedCall name(*_luaTable->Env(), "OnApplicationFocus", "UILuaBridge", this);
  if (auto fn = _luaTable->GetFunction("OnApplicationFocus")) fn->Call(*_luaTable, focus);
}

void UILuaBridge::OnApplicationPause(bool paused) {
  if (!IsLive(_luaTable)) return;
  binding::NamedCall name(*_luaTable->Env(), "OnApplicationPause", "UILuaBridge", this);
  if (auto fn = _luaTable->GetFunction("OnApplicationPause")) fn->Call(*_luaTable, paused);
}

void UILuaBridge::OnDestroy() {
  // Clear before a failing script function can keep the table alive.
  std::optional<binding::LuaTable> table = std::move(_luaTable);
  // Moving from a std::optional leaves it engaged, so the reset is what makes _luaTable test as
  // empty.
  _luaTable.reset();
  _luaUpdate.reset();
  _luaLateUpdate.reset();
  _luaFixedUpdate.reset();
  if (!IsLive(table)) return;
  binding::NamedCall name(*table->Env(), "OnDestroy", "UILuaBridge", this);
  if (auto fn = table->GetFunction("OnDestroy")) fn->Call(*table);
}

void UILuaBridge::CallByName(const char* name) {
  if (!IsLive(_luaTable)) return;
  binding::NamedCall callName(*_luaTable->Env(), name, "UILuaBridge", this);
  if (auto fn = _luaTable->GetFunction(name)) fn->Call(*_luaTable);
}
