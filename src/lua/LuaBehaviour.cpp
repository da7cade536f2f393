/*
 * Ties an engine component to a Lua table and passes engine events on to the table's functions.
 * Create stores the table and runs the script's Awake at once; later the Start, frame and destroy
 * events go through CallWithSelf, which hands the script its table and this component. Frame
 * events first pass ForwardFrame, which picks the preloaded function or a lookup by name.
 * OnDestroy drops the table, and later calls find none and return.
 */
#include "lua/LuaBehaviour.h"

#include <stdexcept>

#include "binding/live_ref.h"

std::shared_ptr<LuaBehaviour> LuaBehaviour::Create(const std::shared_ptr<engine::GameObject>& attach,
                                                   binding::LuaTable luaTable) {
  if (engine::IsNull(attach))
    throw std::invalid_argument("LuaBehaviour.Create: the scene object is destroyed or missing");
  auto behaviour = attach->AddComponent<LuaBehaviour>();
  // Must be set before LuaAwake, which skips the script's Awake when there is no table.
  behaviour->_cacheTable = std::move(luaTable);
  behaviour->LuaAwake();
  return behaviour;
}

void LuaBehaviour::CallWithSelf(const binding::LuaTable& table, std::string_view funcName) {
  if (!IsLive(table)) return;
  binding::NamedCall name(*table.Env(), funcName, "LuaBehaviour", this);
  if (auto fn = table.GetFunction(funcName)) CallWithSelf(table, *fn, funcName);
}

void LuaBehaviour::CallWithSelf(const binding::LuaTable& table, const binding::LuaFunction& fn,
                                std::string_view funcName) {
  if (!IsLive(fn)) return;
  binding::NamedCall name(*fn.Env(), funcName, "LuaBehaviour", this);
  fn.Call(table, std::static_pointer_cast<LuaBehaviour>(shared_from_this()));
}

// Passes args alone, without the table and component that CallWithSelf adds, so a function written
// with a self parameter needs the table as its first argument.
std::optional<binding::LuaResults> LuaBehaviour::CallLuaFunction(std::string_view funcName,
                                                                 const binding::LuaResults& args) {
  if (!IsLive(_cacheTable)) return std::nullopt;
  auto fn = _cacheTable->GetFunction(funcName);
  if (!fn) return std::nullopt;
  return fn->CallWith(args);
}

// The match is exact: "update" gives nullopt, and the callers then do nothing.
std::optional<LuaBehaviour::FrameCall> LuaBehaviour::FrameCallFor(std::string_view funcName) {
  if (funcName == "Update") return FrameCall{&preloadedLuaUpdateFunc, &enableCallUpdate};
  if (funcName == "LateUpdate") return FrameCall{&preloadedLuaLateUpdateFunc, &enableCallLateUpdate};
  if (funcName == "FixedUpdate") return FrameCall{&preloadedLuaFixedUpdateFunc, &enableCallFixedUpdate};
  return std::nullopt;
}

void LuaBehaviour::PreloadLuaFunction(std::string_view funcName) {
  if (!_cacheTable) return;
  if (auto call = FrameCallFor(funcName)) *call->preloaded = _cacheTable->GetFunction(funcName);
}

// The flag is set even when the table has no such function. The slot is then empty and
// ForwardFrame looks the name up on every call, so a function added to the table later is still
// found.
void LuaBehaviour::PreloadLuaFunctionAndSetEnabled(std::string_view funcName) {
  if (!_cacheTable) return;
  if (auto call = FrameCallFor(funcName)) {
    *call->preloaded = _cacheTable->GetFunction(funcName);
    *call->enabled = true;
  }
}

// Leaves the enable flag alone, so an enabled event carries on through the lookup by name.
void LuaBehaviour::UnloadPreloadedLuaFunction(std::string_view funcName) {
  if (auto call = FrameCallFor(funcName)) call->preloaded->reset();
}

void LuaBehaviour::LuaAwake() {
  if (_cacheTable) CallWithSelf(*_cacheTable, "Awake");
}

void LuaBehaviour::Start() {
  if (_cacheTable) CallWithSelf(*_cacheTable, "Start");
}

void LuaBehaviour::ForwardFrame(bool enabled, const std::optional<binding::LuaFunction>& preloaded,
                                std::string_view name) {
  if (!enabled || !_cacheTable) return;
  if (preloaded)
    CallWithSelf(*_cacheTable, *preloaded, name);
  else
    CallWithSelf(*_cacheTable, name);
}

void LuaBehaviour::Update() { ForwardFrame(enableCallUpdate, preloadedLuaUpdateFunc, "Update"); }
void LuaBehaviour::LateUpdate() { ForwardFrame(enableCallLateUpdate, preloadedLuaLateUpdateFunc, "LateUpdate"); }
void LuaBehaviour::FixedUpdate() { ForwardFrame(enableCallFixedUpdate, preloadedLuaFixedUpdateFunc, "FixedUpdate"); }

void LuaBehaviour::OnDestroy() {
  // Cleared before the call, so a failing OnDestroy cannot keep them alive.
  std::optional<binding::LuaTable> table = std::move(_cacheTable);
  // Moving from an optional leaves it holding a moved-from table, so this reset is what makes the
  // checks elsewhere see none.
  _cacheTable.reset();
  preloadedLuaUpdateFunc.reset();
  preloadedLuaLateUpdateFunc.reset();
  preloadedLuaFixedUpdateFunc.reset();
  if (table) CallWithSelf(*table, "OnDestroy");
}
