#pragma once
// Forward declarations of the conversion traits, so that lua_ref.h's
// templates can name them before value.h and lowering.h define them.

#include <optional>
#include <tuple>
#include <vector>

#include "binding/lua.h"

namespace binding {
class LuaRef;
}

namespace binding::detail {

// How a C++ type crosses: Is (type test), Read (Lua -> C++), Push
// (C++ -> Lua), Name (for messages). Specialised in value.h.
template <class T, class Enable = void>
struct Value {
  static constexpr bool kDefined = false;
};

template <class T, class Enable = void>
struct Lowering;
template <class U>
struct Ref;
template <class Sig>
struct FunctionValue;

template <class T>
int PushLowered(lua_State* L, const T& v);
template <class U>
int PushLowered(lua_State* L, const Ref<U>& v);
template <class Sig>
int PushLowered(lua_State* L, const FunctionValue<Sig>& v);
template <class... T>
int PushLowered(lua_State* L, const std::tuple<T...>& v);
int PushLowered(lua_State* L, const std::vector<LuaRef>& v);
template <class X>
int PushLowered(lua_State* L, const std::optional<X>& v);

}  // namespace binding::detail
