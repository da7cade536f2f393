#pragma once
// Values that C++ keeps from a Lua environment. Each holds a registry
// reference and a share of the environment; copying takes a new reference.
// In a closed environment they read as empty and their operations throw
// LuaError.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binding/lua.h"
#include "binding/lua_env.h"
#include "binding/lua_error.h"
#include "binding/value_fwd.h"

namespace binding {

class LuaFunction;

class LuaRef {
 public:
  LuaRef() = default;
  // A reference to the value at `index` of L, which belongs to an environment.
  static LuaRef FromStack(lua_State* L, int index);
  LuaRef(const LuaRef& other);
  LuaRef(LuaRef&& other) noexcept;
  LuaRef& operator=(const LuaRef& other);
  LuaRef& operator=(LuaRef&& other) noexcept;
  ~LuaRef();

  // The Lua type (LUA_TNIL for an empty reference).
  int Type() const { return type_; }
  bool IsNil() const { return type_ == LUA_TNIL; }
  bool IsTable() const { return type_ == LUA_TTABLE; }
  bool IsFunction() const { return type_ == LUA_TFUNCTION; }
  const std::shared_ptr<LuaEnv>& Env() const { return env_; }

  // Pushes the value (nil when empty) onto L, a thread of the same
  // environment. Raises nothing.
  void Push(lua_State* L) const;

  // Converts with the binding's rules; throws LuaError when the value is not a T.
  template <class T>
  T As() const;
  template <class T>
  bool Is() const;

  std::optional<LuaTable> AsTable() const;
  std::optional<LuaFunction> AsFunction() const;

  // Raw equality (no __eq), as Lua's rawequal.
  bool operator==(const LuaRef& other) const;

 protected:
  std::shared_ptr<LuaEnv> env_;
  int ref_ = LUA_REFNIL;
  int type_ = LUA_TNIL;
  const void* identity_ = nullptr;  // lua_topointer for tables, functions, userdata
};

class LuaTable : public LuaRef {
 public:
  LuaTable() = default;
  // Throws LuaError when `value` is not a table.
  explicit LuaTable(LuaRef value);
  // A new empty table.
  static LuaTable Create(const std::shared_ptr<LuaEnv>& env);

  // Lookups honour __index; a nil value reads as none.
  std::optional<LuaRef> Get(std::string_view key) const;
  std::optional<LuaRef> GetAt(lua_Integer index) const;
  std::optional<LuaRef> RawGet(std::string_view key) const;
  // None when the key is absent or holds something other than a function/table.
  std::optional<LuaFunction> GetFunction(std::string_view key) const;
  std::optional<LuaTable> GetTable(std::string_view key) const;

  // Assignment honours __newindex.
  template <class T>
  void Set(std::string_view key, const T& value) const;
  template <class T>
  void SetAt(lua_Integer index, const T& value) const;

  // The raw length (#t without __len).
  lua_Integer Length() const;
};

class LuaFunction : public LuaRef {
 public:
  LuaFunction() = default;
  // Throws LuaError when `value` is not a function.
  explicit LuaFunction(LuaRef value);

  // Calls with the arguments converted by the binding's rules and returns
  // every result. A Lua error becomes LuaError with message and traceback.
  template <class... Args>
  LuaResults Call(const Args&... args) const;
  // As Call, with the arguments given as Lua values.
  LuaResults CallWith(const LuaResults& args) const;
  // Calls and converts the first result (nil when none) to R; R = void
  // drops the results.
  template <class R = void, class... Args>
  R Invoke(const Args&... args) const;
};

namespace detail {

// What a prepared call pushes inside its protected call: the arguments,
// already converted to types whose push needs no C++ allocation.
using ArgPusher = void (*)(lua_State* L, const void* args);

// Runs fn(args) in a protected call; leaves the results on the stack and
// returns their first index and count, and the top the caller restores once
// it has read them (which also drops the message handler of a direct call).
// The stack is restored on error.
struct CallResults {
  int base;
  int first;
  int count;
};
CallResults BeginCall(lua_State* L, int function_ref, ArgPusher pusher, const void* args, int nargs);
// The same without the protected wrapper, for arguments whose push cannot
// raise (numbers, booleans, references: nothing is allocated).
CallResults BeginDirectCall(lua_State* L, int function_ref, ArgPusher pusher, const void* args, int nargs);

// The failure half of a direct call: pops the error lua_pcall left above
// base, restores the stack to base and throws it as a LuaError.
[[noreturn]] void ThrowCallError(lua_State* L, int base);
[[noreturn]] void ThrowStackOverflow();

}  // namespace detail
}  // namespace binding

// The conversions and the template members, in dependency order.
#include "binding/lowering.h"
#include "binding/lua_ref_inl.h"
#include "binding/value.h"
