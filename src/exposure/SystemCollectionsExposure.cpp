// Lists scripts build themselves, for members that take a list by reference
// (the list objects C++ keeps and changes), and the function box a C++
// callback reaches scripts in: the table "System.List".

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "billiards/BallLists.h"
#include "billiards/LogicalBall.h"
#include "billiards/Number2D.h"
#include "binding/namespace.h"
#include "engine/game_object.h"
#include "engine/object.h"
#include "exposure/Exposure.h"

namespace exposure {
namespace {

// A new list, empty or with the elements of a Lua sequence.
template <class E>
std::shared_ptr<std::vector<E>> MakeList(std::optional<std::vector<E>> elements) {
  return std::make_shared<std::vector<E>>(elements ? std::move(*elements) : std::vector<E>{});
}

// Registers System.List.<name>, and names it in the error of a member that
// needs such a list and is given a Lua table.
template <class E>
void AddBuilder(const Env& env, binding::StaticClassBuilder& lists, const char* name) {
  lists.Function(name, [](std::optional<std::vector<E>> e) { return MakeList(std::move(e)); });
  binding::SetListBuilder<E>(env, std::string("System.List.") + name);
}

}  // namespace

void RegisterSystemCollections(const Env& env) {
  auto lists = binding::Namespace(env, "System").StaticClass("List");
  AddBuilder<std::int32_t>(env, lists, "Int");
  AddBuilder<double>(env, lists, "Double");
  AddBuilder<std::string>(env, lists, "String");
  AddBuilder<std::shared_ptr<engine::Object>>(env, lists, "EngineObject");
  AddBuilder<std::shared_ptr<engine::GameObject>>(env, lists, "GameObject");
  AddBuilder<std::shared_ptr<Billiards::LogicalBall>>(env, lists, "LogicalBall");
  AddBuilder<std::shared_ptr<Billiards::Number2D>>(env, lists, "Number2D");
  // Any Lua values; a nil inside the sequence stays a nil item.
  lists.Function("Object", [](std::optional<binding::LuaTable> elements) {
    auto list = std::make_shared<std::vector<binding::LuaRef>>();
    if (elements)
      for (lua_Integer i = 1, n = elements->Length(); i <= n; ++i)
        list->push_back(elements->GetAt(i).value_or(binding::LuaRef()));
    return list;
  });
  binding::SetListBuilder<binding::LuaRef>(env, "System.List.Object");
  // The one-string callback, as C++ hands one to scripts.
  binding::detail::Prepare<std::function<void(std::string)>>(env);
}

}  // namespace exposure
