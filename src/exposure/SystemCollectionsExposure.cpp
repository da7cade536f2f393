// Lists scripts build themselves, for members that take a list by reference
// (the list objects C++ keeps and changes), and the function box a C++
// callback reaches scripts in: the table "System.List".

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "binding/namespace.h"
#include "engine/game_object.h"
#include "exposure/Exposure.h"

namespace exposure {
namespace {

// A new list, empty or with the elements of a Lua sequence.
template <class E>
std::shared_ptr<std::vector<E>> MakeList(std::optional<std::vector<E>> elements) {
  return std::make_shared<std::vector<E>>(elements ? std::move(*elements) : std::vector<E>{});
}

}  // namespace

void RegisterSystemCollections(const Env& env) {
  binding::Namespace(env, "System")
      .StaticClass("List")
      .Function("Int", [](std::optional<std::vector<std::int32_t>> e) { return MakeList(std::move(e)); })
      .Function("Double", [](std::optional<std::vector<double>> e) { return MakeList(std::move(e)); })
      .Function("String", [](std::optional<std::vector<std::string>> e) { return MakeList(std::move(e)); })
      .Function("GameObject", [](std::optional<std::vector<std::shared_ptr<engine::GameObject>>> e) {
        return MakeList(std::move(e));
      });
  // The one-string callback, as C++ hands one to scripts.
  binding::detail::Prepare<std::function<void(std::string)>>(env);
}

}  // namespace exposure
