/*
 * Keeps two registries keyed by an engine type's full name, one for components and one for other
 * object types. A script argument, either a name or a class table carrying one, is first reduced
 * to a string and then looked up. Component lookups search only the first registry, object lookups
 * both, so a type must be registered before a script names it.
 */
#include "exposure/ComponentTypes.h"

#include <map>

#include <stdexcept>

namespace exposure {
namespace {
std::map<std::string, ComponentType, std::less<>>& types() {
  static std::map<std::string, ComponentType, std::less<>> registered;
  return registered;
}

std::map<std::string, const engine::TypeInfo*, std::less<>>& objectTypes() {
  static std::map<std::string, const engine::TypeInfo*, std::less<>> registered;
  return registered;
}

// The name a class table carries, or the string itself.
std::string TypeNameOf(const binding::LuaRef& typeArg) {
  if (typeArg.Is<std::string>()) return typeArg.As<std::string>();
  if (auto table = typeArg.AsTable())
    if (auto field = table->RawGet(kTypeNameField); field && field->Is<std::string>()) return field->As<std::string>();
  return {};
}
}  // namespace

void RegisterComponentType(const engine::TypeInfo& type,
                           std::function<std::shared_ptr<engine::Component>(engine::GameObject&)> add) {
  // Registering the same name again replaces the entry in place, so references handed out by
  // ComponentTypeOf stay valid but see the new content.
  types()[std::string(type.full_name)] = ComponentType{&type, std::move(add)};
}

const ComponentType& ComponentTypeOf(const binding::LuaRef& typeArg) {
  const std::string name = TypeNameOf(typeArg);
  auto it = types().find(name);
  if (it == types().end())
    throw std::invalid_argument(name.empty() ? "a component class or its name is expected"
                                             : "'" + name + "' is not a component class scripts can use");
  return it->second;
}

void RegisterObjectType(const engine::TypeInfo& type) { objectTypes()[std::string(type.full_name)] = &type; }

const engine::TypeInfo* ObjectTypeOf(const binding::LuaRef& typeArg) {
  if (typeArg.IsNil()) return nullptr;
  const std::string name = TypeNameOf(typeArg);
  // Object types are searched first, so they win if a name is in both maps.
  if (auto it = objectTypes().find(name); it != objectTypes().end()) return it->second;
  if (auto it = types().find(name); it != types().end()) return it->second.type;
  throw std::invalid_argument(name.empty() ? "an engine type (its class table or name) or nil is expected"
                                           : "'" + name + "' is not an engine type scripts can ask for");
}

}  // namespace exposure
