// Entered through lua_ref.h, which includes value.h, lowering.h and
// lua_ref_inl.h in that order whichever of them is included first.
#include "binding/lua_ref.h"

#ifndef ORV_BINDING_LUA_REF_INL_H
#define ORV_BINDING_LUA_REF_INL_H
// Template members of LuaRef, LuaTable and LuaFunction.

#include <tuple>
#include <type_traits>
#include <utility>

#include "binding/stack_check.h"

namespace binding {
namespace detail {

// Converts one C++ argument of a call into Lua to what pushes cleanly;
// string literals decay to const char*, objects of registered classes are
// copied into a new box unless they cannot be copied.
template <class A>
decltype(auto) LowerArg(lua_State* L, const A& a) {
  if constexpr (std::is_array_v<A>) {
    return static_cast<const char*>(a);
  } else if constexpr (kIsObject<A> && !std::is_copy_constructible_v<A>) {
    // Objects that cannot be copied (engine objects) go by reference.
    return OwnerFor<A>(L, const_cast<A*>(&a), nullptr);
  } else {
    return Lowering<A>::Copy(L, a);
  }
}

// Pushing these allocates nothing, so it cannot raise.
template <class T>
inline constexpr bool kRaiseFreePush =
    std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_base_of_v<LuaRef, T> || std::is_null_pointer_v<T>;

template <class... A>
CallResults StartCall(lua_State* L, int ref, const void* lowered, ArgPusher pusher) {
  if constexpr ((kRaiseFreePush<std::remove_cv_t<std::remove_reference_t<A>>> && ... && true))
    return BeginDirectCall(L, ref, pusher, lowered, sizeof...(A));
  else
    return BeginCall(L, ref, pusher, lowered, sizeof...(A));
}

template <class Tuple>
void PushArgTuple(lua_State* L, const void* args) {
  std::apply([L](const auto&... a) { (PushLowered(L, a), ...); }, *static_cast<const Tuple*>(args));
}

// A call whose arguments push without allocating, asking Lua for exactly
// nresults results (LUA_MULTRET: all), written out in place: it is the path
// of every frame callback into scripts, so it makes no call it can spare.
// Nothing here raises outside lua_pcall, so no C++ frame is skipped.
template <class Tuple>
CallResults DirectCall(lua_State* L, int ref, const Tuple& args, int nresults) {
  constexpr int nargs = static_cast<int>(std::tuple_size_v<Tuple>);
  if (!lua_checkstack(L, nargs + 3)) ThrowStackOverflow();
  const int base = lua_gettop(L);
  lua_pushcfunction(L, TracebackHandler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  std::apply([L](const auto&... a) { (PushLowered(L, a), ...); }, args);
  if (lua_pcall(L, nargs, nresults, base + 1) != LUA_OK) ThrowCallError(L, base);
  return {base, base + 2, nresults == LUA_MULTRET ? lua_gettop(L) - base - 1 : nresults};
}

// Restores the stack top when C++ code leaves, normally or by exception.
class StackRestore {
 public:
  StackRestore(lua_State* L, int top) : L_(L), top_(top) {}
  ~StackRestore() { lua_settop(L_, top_); }
  StackRestore(const StackRestore&) = delete;
  StackRestore& operator=(const StackRestore&) = delete;

 private:
  lua_State* L_;
  int top_;
};

[[noreturn]] void ThrowBadResult(const ValueError& error);
[[noreturn]] void ThrowConversion(const ValueError& error);

struct SetContext {
  int table_ref;
  std::string_view key;
  lua_Integer index;
  bool by_index;
  ArgPusher push;
  const void* value;
};
void ProtectedSet(const std::shared_ptr<LuaEnv>& env, const SetContext& context);

}  // namespace detail

template <class T>
T LuaRef::As() const {
  lua_State* L = detail::OpenState(env_);
  detail::StackGuard guard(L, "LuaRef::As");
  Push(L);
  detail::StackRestore restore(L, lua_gettop(L) - 1);
  try {
    return detail::Value<T>::Read(L, -1);
  } catch (const detail::ValueError& e) {
    detail::ThrowConversion(e);
  }
}

template <class T>
bool LuaRef::Is() const {
  lua_State* L = detail::OpenState(env_);
  Push(L);
  bool is = detail::Value<T>::Is(L, -1);
  lua_pop(L, 1);
  return is;
}

template <class T>
void LuaTable::Set(std::string_view key, const T& value) const {
  lua_State* L = detail::OpenState(env_);
  auto lowered = std::tuple<decltype(detail::LowerArg(L, value))>(detail::LowerArg(L, value));
  detail::ProtectedSet(env_, {ref_, key, 0, false, &detail::PushArgTuple<decltype(lowered)>, &lowered});
}

template <class T>
void LuaTable::SetAt(lua_Integer index, const T& value) const {
  lua_State* L = detail::OpenState(env_);
  auto lowered = std::tuple<decltype(detail::LowerArg(L, value))>(detail::LowerArg(L, value));
  detail::ProtectedSet(env_, {ref_, {}, index, true, &detail::PushArgTuple<decltype(lowered)>, &lowered});
}

template <class... Args>
LuaResults LuaFunction::Call(const Args&... args) const {
  detail::CallScope scope(env_);  // holds the environment: this object may die during the call
  int ref = ref_;
  lua_State* L = detail::OpenState(scope.env());
  detail::StackGuard guard(L, "LuaFunction::Call");
  using Lowered = std::tuple<decltype(detail::LowerArg(L, args))...>;
  Lowered lowered(detail::LowerArg(L, args)...);
  detail::CallResults results =
      detail::StartCall<decltype(detail::LowerArg(L, args))...>(L, ref, &lowered, &detail::PushArgTuple<Lowered>);
  detail::StackRestore restore(L, results.base);
  LuaResults out;
  out.reserve(static_cast<std::size_t>(results.count));
  for (int i = 0; i < results.count; ++i) out.push_back(LuaRef::FromStack(L, results.first + i));
  return out;
}

template <class R, class... Args>
R LuaFunction::Invoke(const Args&... args) const {
  static_assert(!std::is_same_v<R, std::string_view> && !std::is_same_v<R, const char*>,
                "the result's string would not outlive the call");
  detail::CallScope scope(env_);
  int ref = ref_;
  lua_State* L = detail::OpenState(scope.env());
  detail::StackGuard guard(L, "LuaFunction::Invoke");
  using Lowered = std::tuple<decltype(detail::LowerArg(L, args))...>;
  Lowered lowered(detail::LowerArg(L, args)...);
  // Lua adjusts the results to what is read: none for void, one (nil when
  // the function returns none) for a value, all for LuaResults.
  constexpr int kResults = std::is_void_v<R> ? 0 : std::is_same_v<R, LuaResults> ? LUA_MULTRET : 1;
  constexpr bool kDirect =
      (detail::kRaiseFreePush<std::remove_cvref_t<decltype(detail::LowerArg(L, args))>> && ... && true);
  detail::CallResults results;
  if constexpr (kDirect) {
    results = detail::DirectCall(L, ref, lowered, kResults);
  } else {
    results = detail::BeginCall(L, ref, &detail::PushArgTuple<Lowered>, &lowered, sizeof...(Args));
  }
  detail::StackRestore restore(L, results.base);
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_same_v<R, LuaResults>) {
    LuaResults out;
    for (int i = 0; i < results.count; ++i) out.push_back(LuaRef::FromStack(L, results.first + i));
    return out;
  } else {
    if (results.count == 0) lua_pushnil(L);  // a missing result reads as nil
    try {
      return detail::Value<R>::Read(L, results.first);
    } catch (const detail::ValueError& e) {
      detail::ThrowBadResult(e);
    }
  }
}

}  // namespace binding

#endif  // ORV_BINDING_LUA_REF_INL_H
