/*
 * Connects a messaging solution with a Lua table. Create stores the table and calls the script's
 * Awake; CheckAndInitCloudMessaging then gets a solution from the factory, whose outcome, tokens
 * and messages come back to the script through CallScript. The getters ask the solution and answer
 * none, false or NONE while there is none. After OnDestroy the table is gone and script calls are
 * skipped.
 */
#include "platform/LuaCloudMessagingBehaviour.h"

#include "binding/live_ref.h"
#include "engine/log.h"
#include "platform/CloudMessagingSolutionFactory.h"

template <class... Args>
void LuaCloudMessagingBehaviour::CallScript(std::string_view funcName, const Args&... args) {
  if (!binding::IsLive(luaTable)) return;
  if (auto fn = luaTable->GetFunction(funcName)) fn->Call(*luaTable, args...);
}

std::shared_ptr<LuaCloudMessagingBehaviour> LuaCloudMessagingBehaviour::Create(
    const std::shared_ptr<engine::GameObject>& attach, std::optional<binding::LuaTable> luaTable) {
  if (engine::IsNull(attach)) return nullptr;
  auto behaviour = attach->AddComponent<LuaCloudMessagingBehaviour>();
  // The table has to be in place before Awake is called, as CallScript does nothing without one.
  behaviour->luaTable = std::move(luaTable);
  behaviour->CallScript("Awake");
  return behaviour;
}

// Unlike CallScript, this hands the results back. None means that nothing was called, whereas a
// function that returns nothing gives an empty list.
std::optional<binding::LuaResults> LuaCloudMessagingBehaviour::CallLuaFunction(std::string_view funcName,
                                                                               const binding::LuaResults& args) {
  if (!binding::IsLive(luaTable)) return std::nullopt;
  auto fn = luaTable->GetFunction(funcName);
  if (!fn) return std::nullopt;
  return fn->CallWith(args);
}

bool LuaCloudMessagingBehaviour::CheckAndInitCloudMessaging(std::string_view solutionName) {
  // A solution already held is kept whatever name is asked for, and it is not initialised again,
  // even after a failed dependency check.
  if (solution) return true;
  auto found = CloudMessagingSolutionFactory::GetSolution(solutionName);
  if (!found) {
    engine::Log::Warning("LuaCloudMessagingBehaviour.CheckAndInitCloudMessaging " + std::string(solutionName) +
                         " is not available");
    return false;
  }
  // Stored before InitSolution, so a script that asks for the state from its result function finds
  // the solution.
  solution = std::move(found);
  std::weak_ptr<LuaCloudMessagingBehaviour> weak =
      std::static_pointer_cast<LuaCloudMessagingBehaviour>(shared_from_this());
  // The callback can outlive the behaviour while the check runs; the result is then dropped.
  solution->InitSolution(weak.lock(), [weak](CloudMessagingSolutionState state, const std::string& msg) {
    if (auto self = weak.lock()) self->CallScript("OnCloudMessagingInitializationResult", state, msg);
  });
  return true;
}

std::optional<std::string> LuaCloudMessagingBehaviour::GetSolutionName() const {
  if (!solution) return std::nullopt;
  return solution->GetSolutionName();
}

bool LuaCloudMessagingBehaviour::IsInitialized() const {
  return solution && solution->GetSolutionState() == CloudMessagingSolutionState::INITIALIZED;
}

CloudMessagingSolutionState LuaCloudMessagingBehaviour::GetSolutionState() const {
  return solution ? solution->GetSolutionState() : CloudMessagingSolutionState::NONE;
}

std::optional<std::string> LuaCloudMessagingBehaviour::GetSolutionToken() const {
  return solution ? solution->GetSolutionToken() : std::nullopt;
}

void LuaCloudMessagingBehaviour::OnCloudTokenReceived(const std::string& solutionName, const std::string& token) {
  CallScript("OnCloudTokenReceived", solutionName, token);
}

void LuaCloudMessagingBehaviour::OnCloudMessageReceived(const std::string& solutionName,
                                                        const std::optional<std::string>& msg) {
  CallScript("OnCloudMessageReceived", solutionName, msg);
}

void LuaCloudMessagingBehaviour::OnDestroy() {
  // The script hears of it first, while the subscription still stands; a
  // failing "OnDestroy" must not keep the subscription alive.
  struct ShutDown {
    LuaCloudMessagingBehaviour& self;
    // Done in a destructor so that it also happens when the script call throws. Destructors are
    // noexcept by default, so an exception leaving the solution's OnDestroy would end the process.
    ~ShutDown() {
      if (self.solution) self.solution->OnDestroy();
      self.solution.reset();
      self.luaTable.reset();
    }
  } shutDown{*this};
  CallScript("OnDestroy");
}
