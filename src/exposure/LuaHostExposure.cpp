// The script host's classes: the Lua module, the behaviour bridges and the
// recycling list's cell events.

#include <cstdint>
#include <string>

#include "binding/engine_event.h"
#include "binding/namespace.h"
#include "exposure/ComponentTypes.h"
#include "exposure/Exposure.h"
#include "exposure/ModuleHandles.h"
#include "lua/LuaBehaviour.h"
#include "lua/LuaCoroutineRunner.h"
#include "lua/LuaLooper.h"
#include "lua/LuaModule.h"
#include "lua/ScrollCellIndexCallback.h"
#include "lua/ScrollCellIndexEvent.h"
#include "lua/ScrollCellIndexLuaEvent.h"
#include "lua/scroll/RecyclingListView.h"

namespace exposure {
namespace {

// Every method goes through Lock, which raises an error once the module is gone. The strong
// pointer it returns lives until the end of the statement, so the module outlasts the call even
// when the Lua code it runs releases the instance.
void RegisterLuaModule(const binding::Namespace& ns) {
  // Has no members on purpose of use: a script can only hold the handle and pass it on, for
  // example to LuaLooper.LinkToLua.
  ns.Class<LuaEnvHandle>("LuaEnv");
  using H = LuaModuleHandle;
  // Each read of Instance or ENV makes a new handle, so handles are not a way to compare identity,
  // and holding one does not keep the module or environment alive. ReleaseInstance needs no handle
  // and can be called when none is valid. The two DoString forms are told apart by their argument
  // count; the second also passes a name for the chunk.
  ns.Class<H>("LuaModule")
      .StaticProperty("Instance", [] { return HandleOf(LuaModule::Instance()); })
      .StaticFunction("ReleaseInstance", [] { LuaModule::ReleaseInstance(); })
      .Property("ENV", [](H& h) { return std::make_shared<LuaEnvHandle>(h.Lock()->ENV()); })
      .Method("InitModule", [](H& h) { h.Lock()->InitModule(); })
      .Method("Update", [](H& h) { h.Lock()->Update(); })
      .Method("DoString", [](H& h, std::string chunk) { return h.Lock()->DoString(chunk); })
      .Method("DoString", [](H& h, std::string chunk, std::string name) { return h.Lock()->DoString(chunk, name); })
      .Method("DoFile", [](H& h, std::string fileName) { return h.Lock()->DoFile(fileName); })
      .Method("AddSearchPath", [](H& h, std::string path) { h.Lock()->AddSearchPath(path); })
      .Method("RemoveSeachPath", [](H& h, std::string path) { h.Lock()->RemoveSeachPath(path); })
      .Method("LoadLuaEntry", [](H& h) { h.Lock()->LoadLuaEntry(); });
}

// Binds the components that connect engine objects with Lua code. Each is registered as a class
// first and then tagged as a component type.
void RegisterBridges(const binding::Namespace& ns) {
  auto behaviour = ns.Class<LuaBehaviour>("LuaBehaviour");
  behaviour
      .StaticFunction("Create", [](std::shared_ptr<engine::GameObject> attach,
                                   binding::LuaTable table) { return LuaBehaviour::Create(attach, std::move(table)); })
      .Field("enableCallUpdate", &LuaBehaviour::enableCallUpdate)
      .Field("enableCallLateUpdate", &LuaBehaviour::enableCallLateUpdate)
      .Field("enableCallFixedUpdate", &LuaBehaviour::enableCallFixedUpdate)
      .Method("CallLuaFunction",
              [](LuaBehaviour& b, std::string name, std::vector<binding::LuaRef> args) {
                // The call returns an optional. An empty one becomes an empty result list, so the
                // script gets no values and no error, just as if the function had run and returned
                // nothing.
                return b.CallLuaFunction(name, args).value_or(binding::LuaResults{});
              })
      .Method("GetLuaTable", &LuaBehaviour::GetLuaTable)
      .Method("PreloadLuaFunction", [](LuaBehaviour& b, std::string n) { b.PreloadLuaFunction(n); })
      .Method("PreloadLuaFunctionAndSetEnabled",
              [](LuaBehaviour& b, std::string n) { b.PreloadLuaFunctionAndSetEnabled(n); })
      .Method("UnloadPreloadedLuaFunction", [](LuaBehaviour& b, std::string n) { b.UnloadPreloadedLuaFunction(n); });
  // The only class in these functions tagged with false; the other four pass true. It is made
  // through Create, which needs the script's table as well as the object to attach to.
  TagComponentClass(behaviour, false);

  // LinkToLua takes the handle that LuaModule's ENV property gives. Peek is used instead of Lock
  // because Lock would throw before LinkToLua ran, and the component would then stay on its
  // object.
  auto looper = ns.Class<LuaLooper>("LuaLooper");
  // A missing or closed environment fails inside LinkToLua, which then
  // removes the component as for any other failed link.
  looper
      .Method("LinkToLua",
              [](LuaLooper& l, std::shared_ptr<LuaEnvHandle> env) { l.LinkToLua(env ? env->Peek() : nullptr); })
      .Method("Destroy", &LuaLooper::Destroy);
  TagComponentClass(looper, true);

  // No members are bound; the class is registered so that scripts can name the type and hold its
  // objects.
  auto runner = ns.Class<LuaCoroutineRunner>("LuaCoroutineRunner");
  TagComponentClass(runner, true);
}

// Binds two kinds of event, the component that passes on a cell's index, and the list itself.
void RegisterScrollCells(const binding::Namespace& ns) {
  auto indexEvent = ns.Class<ScrollCellIndexEvent>("ScrollCellIndexEvent");
  indexEvent.Constructor<>().Property("listenerCount", &ScrollCellIndexEvent::listenerCount);
  // The template argument is what a listener receives, here one 32-bit index. It has to agree with
  // the event's own signature.
  binding::AddEventMembers<std::int32_t>(indexEvent);

  auto luaEvent = ns.Class<ScrollCellIndexLuaEvent>("ScrollCellIndexLuaEvent");
  luaEvent.Constructor<>().Property("listenerCount", &ScrollCellIndexLuaEvent::listenerCount);
  // Listeners of this event get three arguments in this order: the list view, a game object and an
  // integer index.
  binding::AddEventMembers<std::shared_ptr<RecyclingListView>, std::shared_ptr<engine::GameObject>, std::int32_t>(
      luaEvent);

  auto callback = ns.Class<ScrollCellIndexCallback>("ScrollCellIndexCallback");
  callback.Field("OnScrollCellIndexEvent", &ScrollCellIndexCallback::OnScrollCellIndexEvent)
      .Method("ScrollCellIndex", &ScrollCellIndexCallback::ScrollCellIndex);
  TagComponentClass(callback, true);

  auto list = ns.Class<RecyclingListView>("RecyclingListView");
  // cellCount is worked out from Cells() on each read, so it follows the list after every Fill.
  // The cast turns the unsigned size into Lua's signed integer.
  list.Field("cellTemplateName", &RecyclingListView::cellTemplateName)
      .Field("indexLuaEvent", &RecyclingListView::indexLuaEvent)
      .Method("Fill", &RecyclingListView::Fill)
      .Property("cellCount", [](RecyclingListView& l) { return static_cast<lua_Integer>(l.Cells().size()); });
  TagComponentClass(list, true);
}

}  // namespace

// Everything here goes into the global table, as the namespace has no name of its own.
void RegisterLuaHost(const Env& env) {
  binding::Namespace globals(env);
  RegisterLuaModule(globals);
  RegisterBridges(globals);
  RegisterScrollCells(globals);
}

}  // namespace exposure
