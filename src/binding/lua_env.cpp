#include "binding/lua_env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "binding/class_info.h"
#include "binding/lua_ref.h"
#include "binding/stack_check.h"
#include "engine/log.h"

namespace binding {
namespace detail {
namespace {}  // namespace

int TracebackHandler(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  if (message == nullptr) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
      message = lua_tostring(L, -1);
    else
      message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  lua_createtable(L, 2, 0);
  lua_pushstring(L, message);
  lua_rawseti(L, -2, 1);
  luaL_traceback(L, L, nullptr, 1);
  lua_rawseti(L, -2, 2);
  return 1;
}

namespace {

int Panic(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  std::string line = std::string("Lua panic: ") + (message ? message : "(no message)");
  engine::Log::Error(line);
  engine::Log::FlushAll();
  std::fprintf(stderr, "%s\n", line.c_str());
  std::abort();
}

bool IsPrecompiled(const char* data, std::size_t size) { return size > 0 && data[0] == LUA_SIGNATURE[0]; }

// A UTF-8 byte-order mark is not part of the source text.
void SkipBom(const char*& data, std::size_t& size) {
  if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
    data += 3;
    size -= 3;
  }
}

// The base library's load, loadfile and dofile, and the package file
// searcher, accept precompiled chunks, which Lua does not verify: a damaged
// or hostile one can corrupt memory. These replacements load text only.
int TextOnlyLoad(lua_State* L) {  // upvalue 1: the original load
  if (lua_gettop(L) < 3) lua_settop(L, 3);
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

int TextOnlyLoadFile(lua_State* L) {  // loadfile(filename, mode, env)
  const char* name = luaL_optstring(L, 1, nullptr);
  int has_env = !lua_isnone(L, 3);
  if (luaL_loadfilex(L, name, "t") != LUA_OK) {
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  if (has_env) {
    lua_pushvalue(L, 3);
    if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
  }
  return 1;
}

int DoFileContinuation(lua_State* L, int, lua_KContext) { return lua_gettop(L) - 1; }

int TextOnlyDoFile(lua_State* L) {
  const char* name = luaL_optstring(L, 1, nullptr);
  lua_settop(L, 1);
  if (luaL_loadfilex(L, name, "t") != LUA_OK) return lua_error(L);
  lua_callk(L, 0, LUA_MULTRET, 0, DoFileContinuation);
  return DoFileContinuation(L, 0, 0);
}

int TextOnlyFileSearcher(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "searchpath");
  lua_pushvalue(L, 1);
  lua_getfield(L, -3, "path");
  lua_call(L, 2, 2);
  if (lua_isnil(L, -2)) return 1;  // the "no file" text
  const char* filename = lua_tostring(L, -2);
  if (luaL_loadfilex(L, filename, "t") != LUA_OK)
    return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, filename, lua_tostring(L, -1));
  lua_pushstring(L, filename);
  return 2;
}

int InstallTextOnly(lua_State* L) {
  lua_getglobal(L, "load");
  lua_pushcclosure(L, TextOnlyLoad, 1);
  lua_setglobal(L, "load");
  lua_pushcfunction(L, TextOnlyLoadFile);
  lua_setglobal(L, "loadfile");
  lua_pushcfunction(L, TextOnlyDoFile);
  lua_setglobal(L, "dofile");
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "searchers");
  lua_pushcfunction(L, TextOnlyFileSearcher);
  lua_rawseti(L, -2, 2);
  return 0;
}

int OpenLibraries(lua_State* L) {
  luaL_openlibs(L);
  return InstallTextOnly(L);
}

int GcStep(lua_State* L) {
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}

// Custom module searcher; upvalue 1: the LuaEnv::Loader.
int RunLoader(lua_State* L, std::size_t* entry) noexcept {
  try {
    auto* loader = static_cast<LuaEnv::Loader*>(lua_touserdata(L, lua_upvalueindex(1)));
    std::size_t len = 0;
    const char* raw = lua_tolstring(L, 1, &len);
    std::string name(raw, len);
    std::optional<std::vector<std::uint8_t>> bytes = (*loader)(name);
    if (!bytes) return 0;
    ParkingLot& lot = LuaEnv::From(L).Parking();
    *entry = lot.Acquire();
    lot.At(*entry).bytes = std::move(*bytes);
    return 1;
  } catch (const std::exception& e) {
    return ParkError(L, std::string("custom loader: ") + e.what());
  } catch (...) {
    return ParkError(L, "custom loader: unknown C++ exception");
  }
}

int CustomSearcher(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) return luaL_error(L, "module name must be a string");
  std::size_t entry = 0;
  int found = RunLoader(L, &entry);
  if (found < 0) RaiseParkedError(L, found);
  if (found == 0) {
    lua_pushfstring(L, "\n\tno module '%s' in custom loader", lua_tostring(L, 1));
    return 1;
  }
  ParkingLot& lot = LuaEnv::From(L).Parking();
  const char* chunk_name = lua_pushfstring(L, "@%s", lua_tostring(L, 1));
  const std::vector<std::uint8_t>& bytes = lot.At(entry).bytes;
  const char* data = reinterpret_cast<const char*>(bytes.data());
  std::size_t size = bytes.size();
  SkipBom(data, size);
  int status = IsPrecompiled(data, size) ? -1 : luaL_loadbufferx(L, data, size, chunk_name, "t");
  lot.Release(entry);
  if (status == -1)
    return luaL_error(L, "error loading module '%s' from custom loader: precompiled chunks are refused",
                      lua_tostring(L, 1));
  if (status != LUA_OK)
    return luaL_error(L, "error loading module '%s' from custom loader:\n\t%s", lua_tostring(L, 1),
                      lua_tostring(L, -1));
  lua_pushvalue(L, -2);  // chunk name as the loader's extra value
  return 2;
}

struct AddLoaderContext {
  LuaEnv::Loader* loader;
  int position;
};

int InsertSearcher(lua_State* L) {
  auto* context = static_cast<AddLoaderContext*>(lua_touserdata(L, 1));
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "searchers");
  int searchers = lua_gettop(L);
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, searchers));
  for (lua_Integer i = n; i >= context->position; --i) {
    lua_rawgeti(L, searchers, i);
    lua_rawseti(L, searchers, i + 1);
  }
  lua_pushlightuserdata(L, context->loader);
  lua_pushcclosure(L, CustomSearcher, 1);
  lua_rawseti(L, searchers, context->position);
  return 0;
}

}  // namespace

void ThrowClosedEnvironment() { throw LuaError("Lua environment is closed"); }

LuaError PopError(lua_State* L) {
  std::string message;
  std::string traceback;
  if (lua_type(L, -1) == LUA_TTABLE) {
    lua_rawgeti(L, -1, 1);
    if (const char* m = lua_tostring(L, -1)) message = m;
    lua_rawgeti(L, -2, 2);
    if (const char* t = lua_tostring(L, -1)) traceback = t;
    lua_pop(L, 3);
  } else {
    // Memory errors and errors in __gc skip the message handler.
    if (const char* m = lua_tostring(L, -1)) message = m;
    lua_pop(L, 1);
  }
  return LuaError(std::move(message), std::move(traceback));
}

int Protected(lua_State* L, lua_CFunction body, void* context, int nresults) {
  if (!lua_checkstack(L, 4)) throw LuaError("Lua stack overflow");
  int handler = lua_gettop(L) + 1;
  lua_pushcfunction(L, TracebackHandler);
  lua_pushcfunction(L, body);
  lua_pushlightuserdata(L, context);
  if (lua_pcall(L, 1, nresults, handler) != LUA_OK) {
    LuaError error = PopError(L);
    lua_settop(L, handler - 1);
    throw error;
  }
  lua_remove(L, handler);
  return lua_gettop(L) - handler + 1;
}

void StackUnbalanced(const char* where, int expected, int actual) {
  std::fprintf(stderr, "Lua stack unbalanced in %s: expected top %d, got %d\n", where, expected, actual);
  std::abort();
}

}  // namespace detail

LuaError::LuaError(std::string message, std::string traceback)
    : std::runtime_error(traceback.empty() ? message : message + "\n" + traceback),
      message_(std::move(message)),
      traceback_(std::move(traceback)) {}

LuaEnv::LuaEnv() : classes_(std::make_unique<detail::ClassRegistry>()) {}

std::shared_ptr<LuaEnv> LuaEnv::Create() {
  std::shared_ptr<LuaEnv> env(new LuaEnv());
  env->Open();
  return env;
}

void LuaEnv::Open() {
  state_ = luaL_newstate();
  if (!state_) throw LuaError("cannot create a Lua state: not enough memory");
  *static_cast<LuaEnv**>(lua_getextraspace(state_)) = this;
  lua_atpanic(state_, detail::Panic);
  try {
    detail::Protected(state_, detail::OpenLibraries, nullptr, 0);
    classes_->Open(state_);
  } catch (...) {
    CloseNow();
    throw;
  }
}

LuaEnv::~LuaEnv() { CloseNow(); }

void LuaEnv::Close() {
  if (call_depth_ > 0) {
    close_pending_ = true;
    return;
  }
  auto keep = weak_from_this().lock();
  CloseNow();
}

void LuaEnv::CloseNow() {
  if (!state_ || closing_) return;
  closing_ = true;  // references let go of their slots without touching the state
  lua_close(state_);
  state_ = nullptr;
  parking_.ReleaseAll();
  loaders_.clear();
  classes_ = std::make_unique<detail::ClassRegistry>();
  closing_ = false;
}

void LuaEnv::FinishPendingClose() {
  close_pending_ = false;
  CloseNow();
}

LuaResults LuaEnv::DoString(std::string_view chunk, std::string_view chunk_name) {
  return RunChunk(chunk.data(), chunk.size(), chunk_name);
}

LuaResults LuaEnv::DoString(const std::vector<std::uint8_t>& chunk, std::string_view chunk_name) {
  return RunChunk(reinterpret_cast<const char*>(chunk.data()), chunk.size(), chunk_name);
}

LuaResults LuaEnv::RunChunk(const char* data, std::size_t size, std::string_view chunk_name) {
  std::shared_ptr<LuaEnv> self = shared_from_this();
  lua_State* L = detail::OpenState(self);
  detail::CallScope scope(self);
  detail::StackGuard guard(L, "LuaEnv::DoString");
  std::string name(chunk_name);
  detail::SkipBom(data, size);
  if (detail::IsPrecompiled(data, size))
    throw LuaError("refusing precompiled chunk '" + name + "': only source text is loaded");
  if (!lua_checkstack(L, 4)) throw LuaError("Lua stack overflow");
  int handler = lua_gettop(L) + 1;
  lua_pushcfunction(L, detail::TracebackHandler);
  int status = luaL_loadbufferx(L, data, size, name.c_str(), "t");
  if (status == LUA_OK) status = lua_pcall(L, 0, LUA_MULTRET, handler);
  if (status != LUA_OK) {
    LuaError error = detail::PopError(L);
    lua_settop(L, handler - 1);
    throw error;
  }
  detail::StackRestore restore(L, handler - 1);
  LuaResults results;
  int top = lua_gettop(L);
  results.reserve(static_cast<std::size_t>(top - handler));
  for (int i = handler + 1; i <= top; ++i) results.push_back(LuaRef::FromStack(L, i));
  return results;
}

void LuaEnv::AddLoader(Loader loader) {
  lua_State* L = detail::OpenState(shared_from_this());
  detail::StackGuard guard(L, "LuaEnv::AddLoader");
  auto owned = std::make_unique<Loader>(std::move(loader));
  detail::AddLoaderContext context{owned.get(), 2 + loader_count_};
  loaders_.push_back(std::move(owned));
  detail::Protected(L, detail::InsertSearcher, &context, 0);
  ++loader_count_;
}

void LuaEnv::Tick() {
  std::shared_ptr<LuaEnv> self = shared_from_this();
  lua_State* L = detail::OpenState(self);
  detail::CallScope scope(self);
  detail::StackGuard guard(L, "LuaEnv::Tick");
  detail::Protected(L, detail::GcStep, nullptr, 0);
}

LuaTable LuaEnv::Globals() {
  lua_State* L = detail::OpenState(shared_from_this());
  detail::StackGuard guard(L, "LuaEnv::Globals");
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  LuaRef ref = LuaRef::FromStack(L, -1);
  lua_pop(L, 1);
  return LuaTable(std::move(ref));
}

}  // namespace binding
