/*
 * Holds the non-template half of value conversion. Failed reads throw ValueError, while failed
 * pushes raise Lua errors directly. For objects, PushCachedBox looks for a box already made for
 * the same key; on a miss the caller creates one and FinishBox enters it in the cache that
 * CachedOwner also reads.
 */
#include "binding/value.h"

#include "binding/function.h"
#include "binding/lowering.h"

namespace binding::detail {

void ThrowExpected(lua_State* L, int index, const char* expected) {
  throw ValueError{std::string(expected) + " expected, got " + DescribeArgument(L, index)};
}

void ThrowExpected(lua_State* L, int index, const std::string& expected) { ThrowExpected(L, index, expected.c_str()); }

void ThrowNoInteger(lua_State*, int) { throw ValueError{"number has no integer representation"}; }

void ThrowOutOfRange(lua_State* L, int index, const char* type_name) {
  // Integers print exactly, while floats get std::to_string's six decimals: 300 shows as "300" and
  // 300.0 as "300.000000".
  std::string value =
      lua_isinteger(L, index) ? std::to_string(lua_tointeger(L, index)) : std::to_string(lua_tonumber(L, index));
  throw ValueError{"value " + value + " out of range for " + type_name};
}

void RaiseUnregistered(lua_State* L, const char* cpp_name) {
  // Lua formats the text itself, so no std::string is alive when the error jumps away.
  luaL_error(L, "cannot pass a C++ object to Lua: its class (%s) is not registered", cpp_name);
  __builtin_unreachable();
}

void RaiseClosing(lua_State* L) {
  luaL_error(L, "cannot pass a C++ object to Lua while the Lua environment closes");
  __builtin_unreachable();
}

bool PushCachedBox(lua_State* L, const void* key, const ClassInfo* cls, void* ptr) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LuaEnv::From(L).Classes().cache_ref());
  lua_rawgetp(L, -1, key);
  ObjectBox* box = ToBox(L, -1);
  // The key alone is not enough: the box must also be usable as `cls` and yield the same pointer,
  // or a box of a less derived class could be returned.
  if (box && box->cls->IsSameOrDerivedFrom(cls) && CastBox(*box, cls) == ptr) {
    lua_remove(L, -2);
    return true;
  }
  lua_pop(L, 2);
  return false;
}

void FinishBox(lua_State* L, const ClassInfo* cls, const void* key) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatable);
  lua_setmetatable(L, -2);  // from here the box is Lua's: its __gc destroys it
  lua_rawgeti(L, LUA_REGISTRYINDEX, LuaEnv::From(L).Classes().cache_ref());
  // A copy is stored because lua_rawsetp pops its value; the box itself stays on top for the
  // caller.
  lua_pushvalue(L, -2);
  lua_rawsetp(L, -2, key);
  lua_pop(L, 1);
}

std::shared_ptr<void> CachedOwner(lua_State* L, const void* key) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, LuaEnv::From(L).Classes().cache_ref());
  lua_rawgetp(L, -1, key);
  std::shared_ptr<void> owner;
  if (ObjectBox* box = ToBox(L, -1)) owner = box->owner;
  lua_pop(L, 2);
  return owner;
}

void CheckSameEnv(lua_State* L, const LuaRef& value) {
  // A reference without an environment passes.
  if (value.Env() && value.Env().get() != &LuaEnv::From(L))
    throw ScriptError("a Lua value cannot move to another Lua environment");
}

void EnsureStack(lua_State* L, int n) {
  if (!lua_checkstack(L, n + 2)) luaL_error(L, "stack overflow (too many results)");
}

const LuaResults& Lowering<LuaResults>::Copy(lua_State* L, const LuaResults& v) {
  // Every reference is checked before the results are handed on, so a foreign one throws before
  // any is pushed. Nothing is copied.
  for (const LuaRef& r : v) CheckSameEnv(L, r);
  return v;
}

LuaResults Lowering<LuaResults>::Move(lua_State* L, LuaResults&& v) {
  for (const LuaRef& r : v) CheckSameEnv(L, r);
  return std::move(v);
}

}  // namespace binding::detail
