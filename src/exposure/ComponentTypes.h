#pragma once
// Component classes scripts can add to or look up on a scene object by their
// class table: `go:AddComponent(LuaCoroutineRunner)`. Each exposed component
// class carries its engine type name in the class table field "__typeName".

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "binding/lua_ref.h"
#include "binding/namespace.h"
#include "engine/component.h"
#include "engine/game_object.h"

namespace exposure {

struct ComponentType {
  const engine::TypeInfo* type = nullptr;
  // Null for components scripts may look up but not add.
  std::function<std::shared_ptr<engine::Component>(engine::GameObject&)> add;
};

void RegisterComponentType(const engine::TypeInfo& type,
                           std::function<std::shared_ptr<engine::Component>(engine::GameObject&)> add);

template <class T>
void RegisterComponentType(bool addable = true) {
  if (addable)
    RegisterComponentType(T::StaticType(), [](engine::GameObject& go) -> std::shared_ptr<engine::Component> {
      return go.AddComponent<T>();
    });
  else
    RegisterComponentType(T::StaticType(), nullptr);
}

// The component type a script argument names: a class table or a type name.
// Throws std::invalid_argument when it names none.
const ComponentType& ComponentTypeOf(const binding::LuaRef& typeArg);

// Engine object types scripts name when they ask for an asset ("Engine.TextAsset").
void RegisterObjectType(const engine::TypeInfo& type);
// The type a script argument names (a class table or a type name), or null for nil.
// Throws std::invalid_argument for anything else.
const engine::TypeInfo* ObjectTypeOf(const binding::LuaRef& typeArg);

inline constexpr std::string_view kTypeNameField = "__typeName";

// Marks a registered component class so scripts can name it by its class table.
template <class T>
void TagComponentClass(binding::ClassBuilder<T>& cls, bool addable) {
  cls.Constant(std::string(kTypeNameField), std::string(T::StaticType().full_name));
  RegisterComponentType<T>(addable);
}

}  // namespace exposure
