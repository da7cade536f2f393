/*
 * Keeps Lua values alive for C++ through registry references, and runs table access and function
 * calls on them. A value on the Lua stack becomes a registry slot plus its type and, for some
 * types, an identity pointer; pushing reverses this. Work that may allocate or run script goes
 * through a protected call, which receives a context struct and fetches the table or function from
 * the registry itself. Results stay on the stack until they are turned into new references, and a
 * stack restorer then drops them.
 */
#include "binding/lua_ref.h"

#include "binding/stack_check.h"

namespace binding {
namespace {

// Gives a slot back only while the environment is open, so a reference may be destroyed after the
// environment has closed.
void Unref(const std::shared_ptr<LuaEnv>& env, int ref) {
  if (ref == LUA_REFNIL || ref == LUA_NOREF || !env || env->IsClosed()) return;
  env->DropRef(ref);
}

int CopyRef(const std::shared_ptr<LuaEnv>& env, int ref) {
  if (ref == LUA_REFNIL || ref == LUA_NOREF || !env || env->IsClosed()) return LUA_REFNIL;
  lua_State* L = env->State();
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  // The restorer is built once the value is pushed, so top minus one is the old top and the value
  // is popped even if TakeRef throws.
  detail::StackRestore restore(L, lua_gettop(L) - 1);
  return env->TakeRef(L, -1);
}

}  // namespace

LuaRef LuaRef::FromStack(lua_State* L, int index) {
  LuaRef out;
  int type = lua_type(L, index);
  // LUA_TNONE is -1 and LUA_TNIL is 0, so an index past the top gives the same empty reference as
  // nil.
  if (type <= LUA_TNIL) return out;
  LuaEnv& env = LuaEnv::From(L);
  out.env_ = env.shared_from_this();
  out.type_ = type;
  out.identity_ = (type == LUA_TTABLE || type == LUA_TFUNCTION || type == LUA_TUSERDATA || type == LUA_TTHREAD)
                      ? lua_topointer(L, index)
                      : nullptr;
  out.ref_ = env.TakeRef(L, index);
  return out;
}

LuaRef::LuaRef(const LuaRef& other)
    : env_(other.env_), ref_(CopyRef(other.env_, other.ref_)), type_(other.type_), identity_(other.identity_) {}

LuaRef::LuaRef(LuaRef&& other) noexcept
    : env_(std::move(other.env_)), ref_(other.ref_), type_(other.type_), identity_(other.identity_) {
  // The source must forget its slot, or both destructors would release it.
  other.ref_ = LUA_REFNIL;
  other.type_ = LUA_TNIL;
  other.identity_ = nullptr;
}

LuaRef& LuaRef::operator=(const LuaRef& other) {
  // The temporary takes its slot before the old one is released, so a throw while copying leaves
  // this object unchanged.
  if (this != &other) *this = LuaRef(other);
  return *this;
}

LuaRef& LuaRef::operator=(LuaRef&& other) noexcept {
  if (this != &other) {
    // The old slot has to go back to the old environment, so this comes before env_ is replaced.
    Unref(env_, ref_);
    env_ = std::move(other.env_);
    ref_ = other.ref_;
    type_ = other.type_;
    identity_ = other.identity_;
    other.ref_ = LUA_REFNIL;
    other.type_ = LUA_TNIL;
    other.identity_ = nullptr;
  }
  return *this;
}

LuaRef::~LuaRef() { Unref(env_, ref_); }

void LuaRef::Push(lua_State* L) const {
  // Slot numbers mean something only within their own registry, so a reference from another
  // environment pushes nil. One value is pushed on either path, and callers count on that.
  if (ref_ == LUA_REFNIL || ref_ == LUA_NOREF || !env_ || env_->IsClosed() || env_.get() != &LuaEnv::From(L)) {
    lua_pushnil(L);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
}

bool LuaRef::operator==(const LuaRef& other) const {
  if (type_ != other.type_) return false;
  if (type_ == LUA_TNIL) return true;
  if (env_ != other.env_) return false;
  // Types are equal here, so a pointer on either side settles the answer without touching the
  // stack. Strings, numbers and booleans carry no pointer and go on to lua_rawequal, where 1 and
  // 1.0 are equal.
  if (identity_ || other.identity_) return identity_ == other.identity_;
  lua_State* L = detail::OpenState(env_);
  Push(L);
  other.Push(L);
  bool same = lua_rawequal(L, -1, -2) != 0;
  lua_pop(L, 2);
  return same;
}

std::optional<LuaTable> LuaRef::AsTable() const {
  if (!IsTable()) return std::nullopt;
  return LuaTable(*this);
}

std::optional<LuaFunction> LuaRef::AsFunction() const {
  if (!IsFunction()) return std::nullopt;
  return LuaFunction(*this);
}

LuaTable::LuaTable(LuaRef value) : LuaRef(std::move(value)) {
  if (!IsTable()) throw LuaError(std::string("table expected, got ") + lua_typename(nullptr, Type()));
}

LuaTable LuaTable::Create(const std::shared_ptr<LuaEnv>& env) {
  lua_State* L = detail::OpenState(env);
  detail::StackGuard guard(L, "LuaTable::Create");
  // Creating a table can raise a memory error, so it happens inside the protected call, which
  // leaves the table as its one result.
  detail::Protected(
      L,
      [](lua_State* S) {
        lua_newtable(S);
        return 1;
      },
      nullptr, 1);
  LuaRef ref = LuaRef::FromStack(L, -1);
  lua_pop(L, 1);
  return LuaTable(std::move(ref));
}

namespace {

struct GetContext {
  int table_ref;
  std::string_view key;
  lua_Integer index;
  bool by_index;
  bool raw;
};

int ProtectedGet(lua_State* L) {
  const auto* c = static_cast<const GetContext*>(lua_touserdata(L, 1));
  lua_rawgeti(L, LUA_REGISTRYINDEX, c->table_ref);
  if (c->by_index)
    lua_pushinteger(L, c->index);
  else
    lua_pushlstring(L, c->key.data(), c->key.size());
  // A raw read skips __index, while lua_gettable may run a script's metamethod; that too stays
  // inside the protected call.
  if (c->raw)
    lua_rawget(L, -2);
  else
    lua_gettable(L, -2);
  return 1;
}

std::optional<LuaRef> Get(const std::shared_ptr<LuaEnv>& env, const GetContext& context) {
  lua_State* L = detail::OpenState(env);
  detail::CallScope scope(env);
  detail::StackGuard guard(L, "LuaTable::Get");
  detail::Protected(L, ProtectedGet, const_cast<GetContext*>(&context), 1);
  // With a top of 5 before the read, the result sits at 6 and the restorer returns to 5, after
  // FromStack has taken its own reference.
  detail::StackRestore restore(L, lua_gettop(L) - 1);
  if (lua_isnil(L, -1)) return std::nullopt;
  return LuaRef::FromStack(L, -1);
}

}  // namespace

std::optional<LuaRef> LuaTable::Get(std::string_view key) const {
  return binding::Get(env_, {ref_, key, 0, false, false});
}

std::optional<LuaRef> LuaTable::GetAt(lua_Integer index) const {
  return binding::Get(env_, {ref_, {}, index, true, false});
}

std::optional<LuaRef> LuaTable::RawGet(std::string_view key) const {
  return binding::Get(env_, {ref_, key, 0, false, true});
}

std::optional<LuaFunction> LuaTable::GetFunction(std::string_view key) const {
  std::optional<LuaRef> value = Get(key);
  // Testing the type first turns a mismatch into none instead of the LuaError the constructor
  // throws.
  if (!value || !value->IsFunction()) return std::nullopt;
  return LuaFunction(std::move(*value));
}

std::optional<LuaTable> LuaTable::GetTable(std::string_view key) const {
  std::optional<LuaRef> value = Get(key);
  if (!value || !value->IsTable()) return std::nullopt;
  return LuaTable(std::move(*value));
}

lua_Integer LuaTable::Length() const {
  lua_State* L = detail::OpenState(env_);
  Push(L);
  auto n = static_cast<lua_Integer>(lua_rawlen(L, -1));
  lua_pop(L, 1);
  return n;
}

LuaFunction::LuaFunction(LuaRef value) : LuaRef(std::move(value)) {
  if (!IsFunction()) throw LuaError(std::string("function expected, got ") + lua_typename(nullptr, Type()));
}

LuaResults LuaFunction::CallWith(const LuaResults& args) const {
  // Local copies are used from here on, because the called script may destroy this object.
  std::shared_ptr<LuaEnv> env = env_;
  int ref = ref_;
  lua_State* L = detail::OpenState(env);
  // Checked before the call because Push would quietly turn an argument from another environment
  // into nil.
  for (const LuaRef& a : args) detail::CheckSameEnv(L, a);
  detail::CallScope scope(env);
  detail::StackGuard guard(L, "LuaFunction::CallWith");
  detail::CallResults results = detail::BeginCall(
      L, ref,
      [](lua_State* S, const void* p) {
        for (const LuaRef& a : *static_cast<const LuaResults*>(p)) a.Push(S);
      },
      &args, static_cast<int>(args.size()));
  detail::StackRestore restore(L, results.base);
  LuaResults out;
  for (int i = 0; i < results.count; ++i) out.push_back(LuaRef::FromStack(L, results.first + i));
  return out;
}

namespace detail {
namespace {

struct CallContext {
  int function_ref;
  ArgPusher pusher;
  const void* args;
  int nargs;
};

// Runs inside the protected call: everything that allocates happens here.
int ProtectedCall(lua_State* L) {
  const auto* c = static_cast<const CallContext*>(lua_touserdata(L, 1));
  // Makes room for the function and its arguments; a failure raises inside the protected call.
  luaL_checkstack(L, c->nargs + 2, "too many arguments");
  lua_rawgeti(L, LUA_REGISTRYINDEX, c->function_ref);
  c->pusher(L, c->args);
  lua_call(L, c->nargs, LUA_MULTRET);
  // Slot 1 still holds the context and the results lie above it: three results give a top of 4, so
  // 3 is returned.
  return lua_gettop(L) - 1;
}

}  // namespace

// Stack layout: with base 5 the handler is at 6 and the function at 7. The results replace the
// function and its arguments from 7 up, so two results leave the top at 8 and the count is 8 - 5 -
// 1 = 2.
CallResults BeginDirectCall(lua_State* L, int function_ref, ArgPusher pusher, const void* args, int nargs) {
  if (!lua_checkstack(L, nargs + 4)) ThrowStackOverflow();
  const int base = lua_gettop(L);
  lua_pushcfunction(L, TracebackHandler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, function_ref);
  pusher(L, args);
  if (lua_pcall(L, nargs, LUA_MULTRET, base + 1) != LUA_OK) ThrowCallError(L, base);
  // The handler stays below the results until the caller restores base.
  return {base, base + 2, lua_gettop(L) - base - 1};
}

void ThrowCallError(lua_State* L, int base) {
  // The error is turned into a C++ object before the stack is cut back to base.
  LuaError error = PopError(L);
  lua_settop(L, base);
  throw error;
}

void ThrowStackOverflow() { throw LuaError("Lua stack overflow"); }

CallResults BeginCall(lua_State* L, int function_ref, ArgPusher pusher, const void* args, int nargs) {
  CallContext context{function_ref, pusher, args, nargs};
  // Taken before the call, as this is where the first result will land. No handler stays below the
  // results here, so base is just first - 1.
  int first = lua_gettop(L) + 1;
  int count = Protected(L, ProtectedCall, &context, LUA_MULTRET);
  // The results may have filled the stack, so room for reading them is secured here, and they are
  // dropped if there is none.
  if (!lua_checkstack(L, 2)) {
    lua_settop(L, first - 1);
    throw LuaError("Lua stack overflow");
  }
  return {first - 1, first, count};
}

namespace {
int ProtectedSetCall(lua_State* L) {
  const auto* c = static_cast<const SetContext*>(lua_touserdata(L, 1));
  lua_rawgeti(L, LUA_REGISTRYINDEX, c->table_ref);
  if (c->by_index)
    lua_pushinteger(L, c->index);
  else
    lua_pushlstring(L, c->key.data(), c->key.size());
  // The value is pushed inside the protected call because its push may allocate. It comes last,
  // leaving the table at -3 for lua_settable, which may run __newindex.
  c->push(L, c->value);
  lua_settable(L, -3);
  return 0;
}
}  // namespace

void ProtectedSet(const std::shared_ptr<LuaEnv>& env, const SetContext& context) {
  lua_State* L = OpenState(env);
  CallScope scope(env);
  StackGuard guard(L, "LuaTable::Set");
  Protected(L, ProtectedSetCall, const_cast<SetContext*>(&context), 0);
}

void ThrowBadResult(const ValueError& error) { throw LuaError("bad result from Lua function (" + error.detail + ")"); }
void ThrowConversion(const ValueError& error) { throw LuaError("bad Lua value (" + error.detail + ")"); }

}  // namespace detail
}  // namespace binding
