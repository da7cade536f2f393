// Entered through lua_ref.h, which includes value.h, lowering.h and
// lua_ref_inl.h in that order whichever of them is included first.
#include "binding/lua_ref.h"

#ifndef ORV_BINDING_VALUE_H
#define ORV_BINDING_VALUE_H
// Conversion of C++ types to and from Lua values.
//
// Value<T>::Is and Read use only API calls that never raise; Read throws
// ValueError (a C++ exception, caught in the C++ phase of a call). Push may
// raise a Lua error but creates no C++ object that a longjmp would skip
// (call_safety.h); values whose push would need one are first lowered
// (Lowering<T>) to a type that pushes cleanly.
//
//   numbers       integers are range-checked; floats are any number
//   bool          boolean only
//   strings       std::string, std::string_view, const char*: strings only
//   bytes         std::vector<std::uint8_t> crosses as a Lua string
//   std::optional nil (or an absent argument) is none
//   enums         numbers, range-checked against the underlying type
//   objects       std::shared_ptr<T>, T&, T* of registered classes: full
//                 userdata; nil is a null pointer
//   lists         std::shared_ptr<std::vector<E>>: a list object indexed
//                 from 0 with Count; a std::vector<E> by value crosses as a
//                 new list (and is read from a list or a Lua sequence)
//   callbacks     std::function<R(A...)>: a Lua function (or nil)
//   Lua values    LuaRef (anything), LuaTable, LuaFunction

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "binding/class_info.h"
#include "binding/lua.h"
#include "binding/lua_env.h"
#include "binding/lua_ref.h"
#include "binding/value_fwd.h"

namespace binding::detail {

template <class T>
std::string TypeName(const ClassRegistry& c);

// A value of the wrong type; the text is what follows "bad argument #n to 'f'".
struct ValueError {
  std::string detail;
};

// "number expected, got nil"
[[noreturn]] void ThrowExpected(lua_State* L, int index, const char* expected);
[[noreturn]] void ThrowExpected(lua_State* L, int index, const std::string& expected);

template <class T>
inline constexpr bool kIsObject = std::is_class_v<T> && !Value<T>::kDefined;

template <class T>
struct IsStdVector : std::false_type {};
template <class E, class A>
struct IsStdVector<std::vector<E, A>> : std::true_type {};
template <class T>
inline constexpr bool kIsList = IsStdVector<T>::value && !std::is_same_v<T, std::vector<std::uint8_t>>;

// Types that live in a box: registered classes and lists.
template <class T>
inline constexpr bool kIsBoxed = kIsObject<T> || kIsList<T>;

// The class name scripts see for T, or a plain description when T is not registered.
template <class T>
std::string ClassName(const ClassRegistry& classes) {
  const ClassInfo* cls = classes.Find<T>();
  if (cls && cls->named) return cls->name;
  return kIsList<T> ? "List" : "object";
}

// Objects.
// Finds an existing box for `key` usable as `cls` and pushes it; false when none.
bool PushCachedBox(lua_State* L, const void* key, const ClassInfo* cls, void* ptr);
// Gives the new box at the top its metatable and records it in the identity cache.
void FinishBox(lua_State* L, const ClassInfo* cls, const void* key);

[[noreturn]] void RaiseClosing(lua_State* L);

template <class O>
void PushBox(lua_State* L, const ClassInfo* cls, void* ptr, const std::shared_ptr<O>& owner,
             engine::Object* engine_object) {
  const void* key = engine_object ? static_cast<const void*>(engine_object) : ptr;
  if (PushCachedBox(L, key, cls, ptr)) return;
  // Finalizers that lua_close runs may make objects, whose own finalizers it
  // would never run: the C++ object would leak.
  if (LuaEnv::From(L).Closing()) RaiseClosing(L);
  void* memory = lua_newuserdata(L, sizeof(ObjectBox));  // may raise: nothing owned yet
  new (memory) ObjectBox(cls, ptr, owner, engine_object);
  FinishBox(L, cls, key);
}

[[noreturn]] void RaiseUnregistered(lua_State* L, const char* cpp_name);

// Pushes a C++ object kept alive by `owner` (nil for null). Engine objects
// reach Lua as the most derived registered class of their run-time type.
template <class T, class O>
void PushObject(lua_State* L, T* raw, const std::shared_ptr<O>& owner) {
  if (raw == nullptr) {
    lua_pushnil(L);
    return;
  }
  using Plain = std::remove_cv_t<T>;
  Plain* object = const_cast<Plain*>(raw);
  const ClassRegistry& classes = LuaEnv::From(L).Classes();
  if constexpr (std::is_base_of_v<engine::Object, Plain>) {
    engine::Object* base = object;
    const ClassInfo* cls = classes.FindEngine(base->GetType());
    const ClassInfo* static_cls = classes.Find<Plain>();
    // A class without its own engine type reports its base's; keep the static class then.
    if (static_cls && (!cls || static_cls->IsSameOrDerivedFrom(cls))) cls = static_cls;
    if (!cls) RaiseUnregistered(L, typeid(Plain).name());
    PushBox(L, cls, cls->from_engine(base), owner, base);
  } else {
    const ClassInfo* cls = classes.Find<Plain>();
    if (!cls) RaiseUnregistered(L, typeid(Plain).name());
    PushBox(L, cls, object, owner, nullptr);
  }
}

// The object in the box at `index` as a T*, or null when it is not a T.
template <class T>
T* BoxedPointer(lua_State* L, int index) {
  ObjectBox* box = ToBox(L, index);
  if (!box) return nullptr;
  if constexpr (std::is_base_of_v<engine::Object, T>) {
    if (box->engine)
      return box->engine->GetType().IsSameOrSubclassOf(T::StaticType()) ? static_cast<T*>(box->engine) : nullptr;
  }
  const ClassInfo* target = LuaEnv::From(L).Classes().Find<T>();
  return target ? static_cast<T*>(CastBox(*box, target)) : nullptr;
}

// A Lua table where a list object is needed: says to build one, and how.
[[noreturn]] void ThrowTableForList(const ClassInfo* list);

template <class T>
T* ReadBoxed(lua_State* L, int index, bool allow_nil) {
  int type = lua_type(L, index);
  if (allow_nil && type <= LUA_TNIL) return nullptr;
  T* ptr = type == LUA_TUSERDATA ? BoxedPointer<T>(L, index) : nullptr;
  if constexpr (kIsList<T>) {
    if (!ptr && type == LUA_TTABLE) ThrowTableForList(LuaEnv::From(L).Classes().Find<T>());
  }
  if (!ptr) ThrowExpected(L, index, ClassName<T>(LuaEnv::From(L).Classes()));
  return ptr;
}

// Numbers, booleans, strings.
template <>
struct Value<bool> {
  static constexpr bool kDefined = true;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
  static bool Read(lua_State* L, int i) {
    if (!Is(L, i)) ThrowExpected(L, i, "boolean");
    return lua_toboolean(L, i) != 0;
  }
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
  static std::string Name(const ClassRegistry&) { return "boolean"; }
};

[[noreturn]] void ThrowNoInteger(lua_State* L, int index);
[[noreturn]] void ThrowOutOfRange(lua_State* L, int index, const char* type_name);

template <class T>
const char* IntegerName() {
  if constexpr (std::is_signed_v<T>) {
    switch (sizeof(T)) {
      case 1: return "int8";
      case 2: return "int16";
      case 4: return "int32";
      default: return "int64";
    }
  } else {
    switch (sizeof(T)) {
      case 1: return "uint8";
      case 2: return "uint16";
      case 4: return "uint32";
      default: return "uint64";
    }
  }
}

// Reads an integral number with an exact integer value within T's range.
template <class T>
T ReadInteger(lua_State* L, int i) {
  if (lua_type(L, i) != LUA_TNUMBER) ThrowExpected(L, i, "number");
  if (lua_isinteger(L, i)) {
    lua_Integer v = lua_tointeger(L, i);
    if constexpr (std::is_unsigned_v<T>) {
      if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max())
        ThrowOutOfRange(L, i, IntegerName<T>());
    } else {
      if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
        ThrowOutOfRange(L, i, IntegerName<T>());
    }
    return static_cast<T>(v);
  }
  double d = lua_tonumber(L, i);
  if (!std::isfinite(d) || d != std::floor(d)) ThrowNoInteger(L, i);
  // Compare as doubles: 2^63 and 2^64 are exact there.
  constexpr double lo = std::is_signed_v<T> ? static_cast<double>(std::numeric_limits<T>::min()) : 0.0;
  constexpr double hi_exclusive = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
  if (d < lo || d >= hi_exclusive) ThrowOutOfRange(L, i, IntegerName<T>());
  return static_cast<T>(d);
}

template <class T>
bool IsInteger(lua_State* L, int i) {
  if (lua_type(L, i) != LUA_TNUMBER) return false;
  if (lua_isinteger(L, i)) return true;
  double d = lua_tonumber(L, i);
  return std::isfinite(d) && d == std::floor(d);
}

template <class T>
struct Value<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr bool kDefined = true;
  static bool Is(lua_State* L, int i) { return IsInteger<T>(L, i); }
  static T Read(lua_State* L, int i) { return ReadInteger<T>(L, i); }
  static void Push(lua_State* L, T v) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(lua_Integer)) {
      // Beyond lua_Integer a float keeps the magnitude.
      if (v > static_cast<T>(std::numeric_limits<lua_Integer>::max())) {
        lua_pushnumber(L, static_cast<lua_Number>(v));
        return;
      }
    }
    lua_pushinteger(L, static_cast<lua_Integer>(v));
  }
  static std::string Name(const ClassRegistry&) { return "integer"; }
};

template <class T>
struct Value<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static constexpr bool kDefined = true;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static T Read(lua_State* L, int i) {
    if (!Is(L, i)) ThrowExpected(L, i, "number");
    return static_cast<T>(lua_tonumber(L, i));
  }
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  static std::string Name(const ClassRegistry&) { return "number"; }
};

template <class T>
struct Value<T, std::enable_if_t<std::is_enum_v<T>>> {
  static constexpr bool kDefined = true;
  using U = std::underlying_type_t<T>;
  static bool Is(lua_State* L, int i) { return IsInteger<U>(L, i); }
  static T Read(lua_State* L, int i) { return static_cast<T>(ReadInteger<U>(L, i)); }
  static void Push(lua_State* L, T v) { Value<U>::Push(L, static_cast<U>(v)); }
  static std::string Name(const ClassRegistry&) { return "integer"; }
};

template <>
struct Value<std::string> {
  static constexpr bool kDefined = true;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::string Read(lua_State* L, int i) {
    if (!Is(L, i)) ThrowExpected(L, i, "string");
    std::size_t len = 0;
    const char* s = lua_tolstring(L, i, &len);  // a string already: no conversion, no raise
    return std::string(s, len);
  }
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string Name(const ClassRegistry&) { return "string"; }
};

// Views point into the Lua string, which stays on the stack during the call.
template <>
struct Value<std::string_view> {
  static constexpr bool kDefined = true;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::string_view Read(lua_State* L, int i) {
    if (!Is(L, i)) ThrowExpected(L, i, "string");
    std::size_t len = 0;
    const char* s = lua_tolstring(L, i, &len);
    return std::string_view(s, len);
  }
  static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
  static std::string Name(const ClassRegistry&) { return "string"; }
};

template <>
struct Value<const char*> {
  static constexpr bool kDefined = true;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static const char* Read(lua_State* L, int i) {
    if (!Is(L, i)) ThrowExpected(L, i, "string");
    return lua_tostring(L, i);
  }
  static void Push(lua_State* L, const char* v) {
    if (v)
      lua_pushstring(L, v);
    else
      lua_pushnil(L);
  }
  static std::string Name(const ClassRegistry&) { return "string"; }
};

template <>
struct Value<std::vector<std::uint8_t>> {
  static constexpr bool kDefined = true;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static std::vector<std::uint8_t> Read(lua_State* L, int i) {
    if (!Is(L, i)) ThrowExpected(L, i, "string");
    std::size_t len = 0;
    const auto* s = reinterpret_cast<const std::uint8_t*>(lua_tolstring(L, i, &len));
    return std::vector<std::uint8_t>(s, s + len);
  }
  static void Push(lua_State* L, const std::vector<std::uint8_t>& v) {
    lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
  }
  static std::string Name(const ClassRegistry&) { return "string"; }
};

// Optional, objects, lists.
template <class T>
struct Value<std::optional<T>> {
  static constexpr bool kDefined = true;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) <= LUA_TNIL || Value<T>::Is(L, i); }
  static std::optional<T> Read(lua_State* L, int i) {
    if (lua_type(L, i) <= LUA_TNIL) return std::nullopt;
    return Value<T>::Read(L, i);
  }
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v)
      Value<T>::Push(L, *v);
    else
      lua_pushnil(L);
  }
  static std::string Name(const ClassRegistry& c) { return TypeName<T>(c) + "?"; }
};

template <class T>
struct Value<std::shared_ptr<T>, std::enable_if_t<kIsBoxed<std::remove_cv_t<T>>>> {
  static constexpr bool kDefined = true;
  using Plain = std::remove_cv_t<T>;
  static bool Is(lua_State* L, int i) {
    int type = lua_type(L, i);
    return type <= LUA_TNIL || (type == LUA_TUSERDATA && BoxedPointer<Plain>(L, i) != nullptr);
  }
  static std::shared_ptr<T> Read(lua_State* L, int i) {
    Plain* ptr = ReadBoxed<Plain>(L, i, true);
    if (!ptr) return nullptr;
    return std::shared_ptr<T>(ToBox(L, i)->owner, ptr);
  }
  static void Push(lua_State* L, const std::shared_ptr<T>& v) { PushObject(L, v.get(), v); }
  static std::string Name(const ClassRegistry& c) { return ClassName<Plain>(c); }
};

// A list by value: copied from a list object, or from a Lua sequence t[1..#t].
template <class E>
struct Value<std::vector<E>, std::enable_if_t<kIsList<std::vector<E>>>> {
  static constexpr bool kDefined = true;
  static bool Is(lua_State* L, int i) {
    return lua_type(L, i) == LUA_TTABLE || BoxedPointer<std::vector<E>>(L, i) != nullptr;
  }
  static std::vector<E> Read(lua_State* L, int i) {
    if (lua_type(L, i) == LUA_TTABLE) {
      std::vector<E> out;
      lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, i));
      out.reserve(static_cast<std::size_t>(n));
      for (lua_Integer k = 1; k <= n; ++k) {
        lua_rawgeti(L, i, k);  // raw: no metamethod, no raise
        try {
          out.push_back(Value<E>::Read(L, -1));
        } catch (ValueError& e) {
          lua_pop(L, 1);
          e.detail = "element " + std::to_string(k) + ": " + e.detail;
          throw;
        }
        lua_pop(L, 1);
      }
      return out;
    }
    return *ReadBoxed<std::vector<E>>(L, i, false);
  }
  static std::string Name(const ClassRegistry& c) { return ClassName<std::vector<E>>(c); }
};

// Lua values.
template <>
struct Value<LuaRef> {
  static constexpr bool kDefined = true;
  static bool Is(lua_State*, int) { return true; }
  static LuaRef Read(lua_State* L, int i) { return LuaRef::FromStack(L, i); }
  static void Push(lua_State* L, const LuaRef& v) { v.Push(L); }
  static std::string Name(const ClassRegistry&) { return "any"; }
};

template <>
struct Value<LuaTable> {
  static constexpr bool kDefined = true;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static LuaTable Read(lua_State* L, int i) {
    if (!Is(L, i)) ThrowExpected(L, i, "table");
    return LuaTable(LuaRef::FromStack(L, i));
  }
  static void Push(lua_State* L, const LuaTable& v) { v.Push(L); }
  static std::string Name(const ClassRegistry&) { return "table"; }
};

template <>
struct Value<LuaFunction> {
  static constexpr bool kDefined = true;
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TFUNCTION; }
  static LuaFunction Read(lua_State* L, int i) {
    if (!Is(L, i)) ThrowExpected(L, i, "function");
    return LuaFunction(LuaRef::FromStack(L, i));
  }
  static void Push(lua_State* L, const LuaFunction& v) { v.Push(L); }
  static std::string Name(const ClassRegistry&) { return "function"; }
};

// ---- names for listings ----------------------------------------------------

template <class T>
struct IsStdTuple : std::false_type {};
template <class... T>
struct IsStdTuple<std::tuple<T...>> : std::true_type {};

// What scripts see of a C++ type: "number", "string?", "Number2D", "List",
// "function(integer)"; "" for void.
template <class T>
std::string TypeName(const ClassRegistry& c) {
  using U = std::remove_cv_t<std::remove_reference_t<T>>;
  if constexpr (std::is_void_v<U>) {
    return "";
  } else if constexpr (std::is_same_v<U, std::vector<LuaRef>>) {
    return "...";
  } else if constexpr (std::is_pointer_v<U> && !std::is_same_v<U, const char*>) {
    return TypeName<std::remove_pointer_t<U>>(c) + "?";
  } else if constexpr (IsStdTuple<U>::value) {
    return [&]<class... E>(std::tuple<E...>*) {
      std::string out;
      ((out += (out.empty() ? "" : ", ") + TypeName<E>(c)), ...);
      return out;
    }(static_cast<U*>(nullptr));
  } else if constexpr (Value<U>::kDefined) {
    return Value<U>::Name(c);
  } else if constexpr (kIsBoxed<U>) {
    return ClassName<U>(c);
  } else {
    return "value";
  }
}

}  // namespace binding::detail

#endif  // ORV_BINDING_VALUE_H
