/*
 * Keeps a process-wide map from full type name to component type and resolves a script's argument
 * against it. A type must be registered before a script names it, or the lookup throws.
 */
#include "lua/exposure/ComponentTypes.h"

#include <map>

#include "binding/lua_error.h"

namespace exposure {
namespace {
std::map<std::string, ComponentType, std::less<>>& types() {
  static std::map<std::string, ComponentType, std::less<>> registered;
  return registered;
}
}  // namespace

void RegisterComponentType(const engine::TypeInfo& type,
                           std::function<std::shared_ptr<engine::Component>(engine::GameObject&)> add) {
  // The map stores the address of type, so that object must outlive the map. Registering a full
  // name again replaces the earlier entry.
  types()[std::string(type.full_name)] = ComponentType{&type, std::move(add)};
}

const ComponentType& ComponentTypeOf(const binding::LuaRef& typeArg) {
  std::string name;
  if (typeArg.Is<std::string>()) {
    name = typeArg.As<std::string>();
  } else if (auto table = typeArg.AsTable()) {
    if (auto field = table->RawGet(kTypeNameField); field && field->Is<std::string>()) name = field->As<std::string>();
  }
  // The name is still empty here when the argument was neither a string nor a table with a string
  // in kTypeNameField.
  auto it = types().find(name);
  if (it == types().end())
    throw binding::ScriptError(name.empty() ? "a component class or its name is expected"
                                            : "'" + name + "' is not a component class scripts can use");
  return it->second;
}

}  // namespace exposure
