// The game shell's classes: the current game, runtime flags, the crash-loop
// guard's report, the reboot helper and the engine's null test.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/OrvAssetModule.h"
#include "base/OrvRuntimeSettings.h"
#include "binding/namespace.h"
#include "exposure/Exposure.h"
#include "exposure/ModuleHandles.h"
#include "shell/OrvCrashLoopGuard.h"
#include "shell/OrvGame.h"
#include "shell/QuendaObjectExtensions.h"
#include "shell/RebootHelper.h"
#include "shell/StartGame.h"

namespace exposure {

// Publishes the shell's objects and static helpers to scripts, with lambdas that forward to the
// C++ side when a script calls them. Nothing is cached here, so a property shows the state at the
// moment it is read. The settings are split in two: some are bound by the address of the variable,
// while the limits are given a getter alone.
void RegisterShell(const Env& env) {
  // No table name is passed, so these classes do not go under a named table such as Engine or
  // System.
  binding::Namespace ns(env);

  // LuaModule is turned into a handle by HandleOf, while AssetModule is passed on just as the game
  // returns it.
  ns.Class<OrvGame>("OrvGame")
      .StaticProperty("Instance", [] { return OrvGame::Instance(); })
      .Property("LuaModule", [](OrvGame& g) { return HandleOf(g.LuaModule()); })
      .Property("AssetModule", [](OrvGame& g) { return g.AssetModule(); })
      .Method("Dispose", [](OrvGame& g) { g.Dispose(); });
  ns.Class<StartGame>("StartGame").Method("Dispose", [](StartGame& g) { g.Dispose(); });

  // luaMemoryLimitBytes is cast to lua_Integer, Lua's signed integer type, so that scripts get it
  // as a whole number.
  ns.StaticClass("OrvRuntimeSettings")
      .Field("skipVantoCheck", &OrvRuntimeSettings::skipVantoCheck)
      .Field("skipPhpUpdateBroadcast", &OrvRuntimeSettings::skipPhpUpdateBroadcast)
      .Field("caFile", &OrvRuntimeSettings::caFile)
      .Field("updatePublicKey", &OrvRuntimeSettings::updatePublicKey)
      // Limits a script cannot lift.
      .Property("luaCallTimeLimitSeconds", [] { return OrvRuntimeSettings::luaCallTimeLimitSeconds; })
      .Property("luaMemoryLimitBytes",
                [] { return static_cast<lua_Integer>(OrvRuntimeSettings::luaMemoryLimitBytes); });

  ns.StaticClass("OrvCrashLoopGuard")
      .Property("UpdatesSetAside", [] { return OrvCrashLoopGuard::UpdatesSetAside(); })
      .Property("SetAsideFolder", [] { return OrvCrashLoopGuard::SetAsideFolder(); });

  using List = std::vector<std::shared_ptr<engine::GameObject>>;
  ns.StaticClass("RebootHelper")
      .Function("RetriveDontDestroyOnLoadObjects",
                [](std::optional<std::vector<std::string>> whiteList) {
                  // The result goes into a shared vector, so the script receives a list object
                  // with shared ownership.
                  return std::make_shared<List>(RebootHelper::RetriveDontDestroyOnLoadObjects(whiteList));
                })
      .Function("UndoDontDestoryOnLoadObjectsMark",
                [](std::optional<List> objects) { RebootHelper::UndoDontDestoryOnLoadObjectsMark(objects); });

  // The parameter is the base type engine::Object, and the pointer is passed on unchecked, so an
  // empty one reaches IsDestroyed too.
  ns.StaticClass("QuendaObjectExtensions").Function("IsDestroyed", [](std::shared_ptr<engine::Object> obj) {
    return QuendaObjectExtensions::IsDestroyed(obj);
  });
}

}  // namespace exposure
