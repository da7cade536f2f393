// Cloud messaging for scripts: the behaviour that calls a script table for
// every push event, and the solution states.

#include <memory>
#include <optional>
#include <string>

#include "binding/namespace.h"
#include "exposure/ComponentTypes.h"
#include "exposure/Exposure.h"
#include "platform/CloudMessagingSolutionState.h"
#include "platform/LuaCloudMessagingBehaviour.h"

namespace exposure {

// Binds the state enum first, then the behaviour class with its static factory and its instance
// methods. The class builder is kept in a variable because TagComponentClass needs it again at the
// end.
void RegisterCloudMessaging(const Env& env) {
  binding::Namespace ns(env);
  using State = CloudMessagingSolutionState;
  ns.Enum<State>("CloudMessagingSolutionState")
      .Value("NONE", State::NONE)
      .Value("NOT_READY", State::NOT_READY)
      .Value("NOT_AVAILABLE", State::NOT_AVAILABLE)
      .Value("CHECKING", State::CHECKING)
      .Value("INITIALIZING", State::INITIALIZING)
      .Value("INITIALIZED", State::INITIALIZED);

  using B = LuaCloudMessagingBehaviour;
  auto behaviour = ns.Class<B>("LuaCloudMessagingBehaviour");
  // A script may leave the table out: the optional is then empty and is passed to Create as it is,
  // so handling a missing table is up to Create.
  behaviour
      .StaticFunction("Create",
                      [](std::shared_ptr<engine::GameObject> attach, std::optional<binding::LuaTable> luaTable) {
                        return B::Create(attach, std::move(luaTable));
                      })
      .Method("GetLuaTable", &B::GetLuaTable)
      .Method("CheckAndInitCloudMessaging", [](B& b, std::string name) { return b.CheckAndInitCloudMessaging(name); })
      .Method("GetSolutionName", &B::GetSolutionName)
      .Method("IsInitialized", &B::IsInitialized)
      .Method("GetSolutionState", &B::GetSolutionState)
      .Method("GetSolutionToken", &B::GetSolutionToken)
      .Method("OnCloudTokenReceived", &B::OnCloudTokenReceived)
      .Method("OnCloudMessageReceived", &B::OnCloudMessageReceived);
  // With false the class is registered without an add function: GameObject's GetComponent can look
  // it up, but AddComponent raises an error, which leaves Create as the way for scripts to make
  // one.
  TagComponentClass(behaviour, false);
}

}  // namespace exposure
