// Entered through lua_ref.h, which includes value.h, lowering.h and
// lua_ref_inl.h in that order whichever of them is included first.
#include "binding/lua_ref.h"

#ifndef ORV_BINDING_LOWERING_H
#define ORV_BINDING_LOWERING_H
// Turning C++ values into types that push without creating C++ objects
// (call_safety.h), parking results across the push phase, and Lua
// functions as std::function callbacks.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "binding/call_safety.h"
#include "binding/lua_env.h"
#include "binding/value.h"

namespace binding {

// A Lua function as a C++ callable. Calling it after its environment has
// closed throws LuaError; so does a call whose Lua function raises. Two
// callbacks are equal when they hold the same Lua function, which lets event
// listener lists remove a script's listener again.
template <class Sig>
class ScriptCallback;

template <class R, class... A>
class ScriptCallback<R(A...)> {
 public:
  explicit ScriptCallback(LuaFunction function) : function_(std::move(function)) {}
  R operator()(A... args) const { return function_.template Invoke<R>(args...); }
  const LuaFunction& Function() const { return function_; }
  bool operator==(const ScriptCallback& other) const { return function_ == other.function_; }

 private:
  LuaFunction function_;
};

namespace detail {

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class T>
struct IsTuple : std::false_type {};
template <class... T>
struct IsTuple<std::tuple<T...>> : std::true_type {};

void CheckSameEnv(lua_State* L, const LuaRef& value);

// A C++ std::function going to Lua: the script function it wraps, or a boxed
// native callable.
template <class Sig>
struct FunctionValue {
  std::optional<LuaFunction> script;
  std::shared_ptr<std::function<Sig>> native;
};

// Identity unless a specialisation says otherwise.
template <class T, class Enable>
struct Lowering {
  static constexpr bool kIdentity = true;
  using Type = T;
  static const T& Copy(lua_State*, const T& v) { return v; }
  static T Move(lua_State*, T&& v) { return std::move(v); }
};

template <class T>
struct Lowering<T, std::enable_if_t<kIsObject<T>>> {
  static constexpr bool kIdentity = false;
  using Type = std::shared_ptr<T>;
  static Type Copy(lua_State*, const T& v) { return std::make_shared<T>(v); }
  static Type Move(lua_State*, T&& v) { return std::make_shared<T>(std::move(v)); }
};

template <class E>
struct Lowering<std::vector<E>, std::enable_if_t<kIsList<std::vector<E>>>> {
  static constexpr bool kIdentity = false;
  using Type = std::shared_ptr<std::vector<E>>;
  static Type Copy(lua_State*, const std::vector<E>& v) { return std::make_shared<std::vector<E>>(v); }
  static Type Move(lua_State*, std::vector<E>&& v) { return std::make_shared<std::vector<E>>(std::move(v)); }
};

// Several results: pushed as that many values.
template <>
struct Lowering<LuaResults> {
  static constexpr bool kIdentity = true;
  using Type = LuaResults;
  static const LuaResults& Copy(lua_State* L, const LuaResults& v);
  static LuaResults Move(lua_State* L, LuaResults&& v);
};

template <class X>
struct Lowering<std::optional<X>, std::enable_if_t<!Lowering<X>::kIdentity>> {
  static constexpr bool kIdentity = false;
  using Type = std::optional<typename Lowering<X>::Type>;
  static Type Copy(lua_State* L, const std::optional<X>& v) {
    if (!v) return std::nullopt;
    return Lowering<X>::Copy(L, *v);
  }
  static Type Move(lua_State* L, std::optional<X>&& v) {
    if (!v) return std::nullopt;
    return Lowering<X>::Move(L, std::move(*v));
  }
};

template <class T>
struct Lowering<T, std::enable_if_t<std::is_base_of_v<LuaRef, T>>> {
  static constexpr bool kIdentity = true;
  using Type = T;
  static const T& Copy(lua_State* L, const T& v) {
    CheckSameEnv(L, v);
    return v;
  }
  static T Move(lua_State* L, T&& v) {
    CheckSameEnv(L, v);
    return std::move(v);
  }
};

// Out of line: inlined, std::function::target trips GCC 12's
// maybe-uninitialized analysis.
template <class Sig>
[[gnu::noinline]] const ScriptCallback<Sig>* ScriptTarget(const std::function<Sig>& f) {
  return f.template target<ScriptCallback<Sig>>();
}

template <class Sig>
struct Lowering<std::function<Sig>> {
  static constexpr bool kIdentity = false;
  using Type = FunctionValue<Sig>;
  static Type Copy(lua_State* L, const std::function<Sig>& v) {
    Type out;
    if (!v) return out;
    if (const auto* script = ScriptTarget(v)) {
      CheckSameEnv(L, script->Function());
      out.script = script->Function();
    } else {
      out.native = std::make_shared<std::function<Sig>>(v);
    }
    return out;
  }
  static Type Move(lua_State* L, std::function<Sig>&& v) { return Copy(L, v); }
};

template <class T>
using Lowered = typename Lowering<std::remove_cv_t<std::remove_reference_t<T>>>::Type;

// A result returned by reference to a value that outlives the push (a field
// of the receiver, a static): pushed from where it is.
template <class U>
struct Ref {
  const U* value;
};

// Owner for an object reference returned by C++: the box already made for
// it, the object's own shared owner, the receiver (references returned by a
// method are taken to point into it), or none (static storage).
std::shared_ptr<void> CachedOwner(lua_State* L, const void* key);

template <class U>
std::shared_ptr<U> OwnerFor(lua_State* L, U* ptr, const std::shared_ptr<void>* self_owner) {
  if (!ptr) return nullptr;
  const void* key = ptr;
  if constexpr (std::is_base_of_v<engine::Object, U>) key = static_cast<engine::Object*>(ptr);
  if (std::shared_ptr<void> cached = CachedOwner(L, key)) return std::shared_ptr<U>(cached, ptr);
  if constexpr (requires { ptr->weak_from_this(); }) {
    if (auto own = ptr->weak_from_this().lock()) return std::shared_ptr<U>(own, ptr);
  }
  if (self_owner && *self_owner) return std::shared_ptr<U>(*self_owner, ptr);
  return std::shared_ptr<U>(std::shared_ptr<void>(), ptr);  // static storage: nothing to keep alive
}

template <class R, class Enable = void>
struct ResultTraits {
  using U = std::remove_cv_t<std::remove_reference_t<R>>;
  static constexpr bool kIsRef = std::is_reference_v<R>;
  using Type = std::conditional_t<kIsRef && Lowering<U>::kIdentity, Ref<U>, typename Lowering<U>::Type>;
  template <class V>
  static Type Make(lua_State* L, V&& v, const std::shared_ptr<void>*) {
    if constexpr (kIsRef && Lowering<U>::kIdentity) {
      if constexpr (std::is_base_of_v<LuaRef, U>) CheckSameEnv(L, v);
      return Ref<U>{&v};
    } else if constexpr (kIsRef) {
      return Lowering<U>::Copy(L, v);
    } else {
      return Lowering<U>::Move(L, std::forward<V>(v));
    }
  }
};

// References and pointers to boxed objects.
template <class R>
struct ResultTraits<R, std::enable_if_t<(std::is_reference_v<R> || std::is_pointer_v<R>)&&kIsBoxed<
                           std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<R>>>>>> {
  using U = std::remove_cv_t<std::remove_pointer_t<std::remove_reference_t<R>>>;
  using Type = std::shared_ptr<U>;
  template <class V>
  static Type Make(lua_State* L, V&& v, const std::shared_ptr<void>* self_owner) {
    if constexpr (std::is_pointer_v<R>) {
      return OwnerFor<U>(L, const_cast<U*>(v), self_owner);
    } else {
      return OwnerFor<U>(L, const_cast<U*>(&v), self_owner);
    }
  }
};

// Pushing lowered values.
template <class U>
int PushLowered(lua_State* L, const Ref<U>& v) {
  return PushLowered(L, *v.value);
}

template <class Sig>
void PushNativeFunction(lua_State* L, const std::shared_ptr<std::function<Sig>>& f);

template <class Sig>
int PushLowered(lua_State* L, const FunctionValue<Sig>& v) {
  if (v.script)
    v.script->Push(L);
  else if (v.native)
    PushNativeFunction(L, v.native);
  else
    lua_pushnil(L);
  return 1;
}

void EnsureStack(lua_State* L, int n);  // raises "stack overflow" when Lua cannot grow it

template <class... T>
int PushLowered(lua_State* L, const std::tuple<T...>& v) {
  EnsureStack(L, static_cast<int>(sizeof...(T)));
  return std::apply([L](const auto&... e) { return (0 + ... + PushLowered(L, e)); }, v);
}

inline int PushLowered(lua_State* L, const LuaResults& v) {
  EnsureStack(L, static_cast<int>(v.size()));
  for (const LuaRef& r : v) r.Push(L);
  return static_cast<int>(v.size());
}

template <class X>
int PushLowered(lua_State* L, const std::optional<X>& v) {
  if (!v) {
    lua_pushnil(L);
    return 1;
  }
  return PushLowered(L, *v);
}

template <class T>
int PushLowered(lua_State* L, const T& v) {
  Value<T>::Push(L, v);
  return 1;
}

// Parking.
// Holds a lowered result from the C++ phase to the push phase. Trivially
// destructible itself: non-trivial values sit in the environment's lot.
template <class Type>
class ResultSlot {
 public:
  static constexpr bool kLocal = std::is_trivially_destructible_v<Type>;

  void Store(LuaEnv& env, Type&& v) {
    if constexpr (kLocal) {
      value_.emplace(std::move(v));
    } else {
      entry_ = env.Parking().Acquire();
      has_ = true;
      Parked& p = env.Parking().At(entry_);
      if constexpr (std::is_same_v<Type, std::string>) {
        p.text = std::move(v);
      } else if constexpr (IsSharedPtr<Type>::value) {
        p.object_ptr = const_cast<void*>(static_cast<const void*>(v.get()));
        p.object = std::move(v);
      } else {
        p.other = std::make_shared<Type>(std::move(v));
      }
    }
  }

  int Push(lua_State* L, LuaEnv& env) {
    if constexpr (kLocal) {
      return value_ ? PushLowered(L, *value_) : 0;
    } else {
      if (!has_) return 0;
      Parked& p = env.Parking().At(entry_);
      int n = 1;
      if constexpr (std::is_same_v<Type, std::string>) {
        lua_pushlstring(L, p.text.data(), p.text.size());
      } else if constexpr (IsSharedPtr<Type>::value) {
        using Element = typename Type::element_type;
        PushObject(L, static_cast<Element*>(p.object_ptr), p.object);
      } else {
        n = PushLowered(L, *static_cast<const Type*>(p.other.get()));
      }
      env.Parking().Release(entry_);
      return n;
    }
  }

 private:
  std::conditional_t<kLocal, std::optional<Type>, char> value_{};
  std::size_t entry_ = 0;
  bool has_ = false;
};

// Std::function.
template <class R, class... A>
struct Value<std::function<R(A...)>> {
  static constexpr bool kDefined = true;
  using F = std::function<R(A...)>;
  static bool Is(lua_State* L, int i) {
    int t = lua_type(L, i);
    return t <= LUA_TNIL || t == LUA_TFUNCTION;
  }
  static F Read(lua_State* L, int i) {
    int t = lua_type(L, i);
    if (t <= LUA_TNIL) return F();
    if (t != LUA_TFUNCTION) ThrowExpected(L, i, "function");
    return F(ScriptCallback<R(A...)>(LuaFunction(LuaRef::FromStack(L, i))));
  }
  // The callback's shape: "function(integer, boolean): number".
  static std::string Name(const ClassRegistry& c) {
    std::string out = "function(";
    bool first = true;
    ((out += (first ? "" : ", ") + TypeName<A>(c), first = false), ...);
    out += ")";
    if constexpr (!std::is_void_v<R>) out += ": " + TypeName<R>(c);
    return out;
  }
};

}  // namespace detail
}  // namespace binding

#endif  // ORV_BINDING_LOWERING_H
