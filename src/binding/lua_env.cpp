/*
 * Opens a Lua state, runs source text in it and closes it, turning Lua errors into LuaError on the
 * way out. Work that may raise goes through a protected call whose handler packs message and
 * traceback into a table, which PopError unpacks. Chunks and GC steps run inside a CallScope; its
 * depth count arms the time limit for the outermost call and holds back Close() until that call
 * returns. Values kept by C++ sit in registry slots reserved in batches and reused. Module loaders
 * are owned here, while Lua holds plain pointers to them, so they must outlive the state.
 */
#include "binding/lua_env.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "binding/class_info.h"
#include "binding/lua_ref.h"
#include "binding/sandbox_install.h"
#include "binding/stack_check.h"
#include "engine/log.h"
#include "engine/object.h"

namespace binding {
namespace detail {
namespace {}  // namespace

// Replaces the error value at index 1 with a two-entry table. A value that is neither string nor
// number goes through __tostring; if that is absent or returns no string, the message names the
// type instead.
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
  // Level 1 leaves this handler itself out of the traceback.
  luaL_traceback(L, L, nullptr, 1);
  lua_rawseti(L, -2, 2);
  return 1;
}

namespace {

// Reached when an error is raised with no protected call around it. The logs are flushed first
// because abort runs no destructors.
int Panic(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  std::string line = std::string("Lua panic: ") + (message ? message : "(no message)");
  engine::Log::Error(line);
  engine::Log::FlushAll();
  std::fprintf(stderr, "%s\n", line.c_str());
  std::abort();
}

// Runs under Protected, since opening the libraries can raise, for instance when memory runs out.
int OpenLibraries(lua_State* L) {
  luaL_openlibs(L);
  return InstallSandbox(L);
}

void* Allocate(void* ud, void* block, std::size_t old_size, std::size_t new_size) {
  return static_cast<LuaAllocator*>(ud)->Reallocate(block, old_size, new_size);
}

// Instructions between two looks at the clock.
constexpr int kWatchdogCount = 1000;

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs on the instruction count. After expiry the interval drops from 1000 to 1; when a later call
// finds the limit no longer expired, the first hook puts 1000 back.
void WatchdogHook(lua_State* L, lua_Debug*) {
  LuaEnv& env = LuaEnv::From(L);
  if (!env.WatchdogExpired()) {
    if (lua_gethookcount(L) != kWatchdogCount) lua_sethook(L, WatchdogHook, LUA_MASKCOUNT, kWatchdogCount);
    return;
  }
  // From now on at every instruction, so a pcall in a loop cannot swallow it.
  if (lua_gethookcount(L) != 1) lua_sethook(L, WatchdogHook, LUA_MASKCOUNT, 1);
  // The text lives in the environment, not in a local string: lua_error jumps out of this function
  // without running destructors.
  const std::string& message = env.WatchdogMessage(L);
  luaL_where(L, 0);
  lua_pushlstring(L, message.data(), message.size());
  lua_concat(L, 2);
  lua_error(L);
}

int GcStep(lua_State* L) {
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}

using SearcherData = LuaEnv::LoaderEntry;

// C++ phase of the custom searcher: 1 with the bytes parked in *entry, 0 with
// the "not found" text parked there, or an error code.
int RunLoader(lua_State* L, const SearcherData& data, std::size_t* entry) noexcept {
  // A C++ exception must not travel through Lua's C frames, so each one ends here as a parked
  // error and a code that CustomSearcher raises later.
  try {
    std::size_t len = 0;
    const char* raw = lua_tolstring(L, 1, &len);
    // The loader receives a copy it may modify. The miss texts below are built from the raw Lua
    // string, so they show the name as the script wrote it.
    std::string name(raw, len);
    std::optional<std::vector<std::uint8_t>> bytes = data.loader(name);
    ParkingLot& lot = LuaEnv::From(L).Parking();
    *entry = lot.Acquire();
    if (!bytes) {
      lot.At(*entry).text = data.describe_miss ? data.describe_miss(std::string(raw, len))
                                               : "\n\tno module '" + std::string(raw, len) + "' in custom loader";
      return 0;
    }
    lot.At(*entry).bytes = std::move(*bytes);
    return 1;
  } catch (const std::exception& e) {
    return ParkError(L, std::string("custom loader: ") + e.what());
  } catch (...) {
    return ParkError(L, "custom loader: unknown C++ exception");
  }
}

// Holds only pointers and plain values, because the raises below skip destructors. The strings and
// bytes stay in the parking lot, where a jump cannot leak them from this frame.
int CustomSearcher(lua_State* L) {  // upvalue 1: the SearcherData
  if (lua_type(L, 1) != LUA_TSTRING) return luaL_error(L, "module name must be a string");
  const auto* data = static_cast<const SearcherData*>(lua_touserdata(L, lua_upvalueindex(1)));
  std::size_t entry = 0;
  int found = RunLoader(L, *data, &entry);
  if (found < 0) RaiseParkedError(L, found);
  ParkingLot& lot = LuaEnv::From(L).Parking();
  if (found == 0) {
    const std::string& miss = lot.At(entry).text;
    lua_pushlstring(L, miss.data(), miss.size());
    lot.Release(entry);
    return 1;
  }
  const char* chunk_name = lua_pushfstring(L, "@%s", lua_tostring(L, 1));
  const std::vector<std::uint8_t>& bytes = lot.At(entry).bytes;
  const char* chars = reinterpret_cast<const char*>(bytes.data());
  std::size_t size = bytes.size();
  SkipBom(chars, size);
  // -1 marks a precompiled chunk; it cannot clash with a load status, as LUA_OK is 0 and the error
  // codes are positive.
  int status = IsPrecompiled(chars, size) ? -1 : luaL_loadbufferx(L, chars, size, chunk_name, "t");
  // Lua has finished reading the bytes by now, and the errors below would jump past a later
  // release.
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
  SearcherData* data;
  int position;
};

// Makes room by moving entries up from the end, so none is overwritten. With four searchers and
// position 2, entries 4, 3 and 2 move to 5, 4 and 3, and slot 2 takes the new one.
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
  lua_pushlightuserdata(L, context->data);
  lua_pushcclosure(L, CustomSearcher, 1);
  lua_rawseti(L, searchers, context->position);
  return 0;
}

}  // namespace

void ThrowClosedEnvironment() { throw LuaError("Lua environment is closed"); }

// Accepts the handler's table or a bare error value. The texts are copied before the pop, since
// Lua may collect the strings once they leave the stack.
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
  // Four slots cover the worst case: the handler, the error table, and the two strings PopError
  // reads from it.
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
  // The results now start where the handler was. With a top of 3 on entry, handler is 4; two
  // results leave the top at 5, and 5 - 4 + 1 gives 2.
  return lua_gettop(L) - handler + 1;
}

void StackUnbalanced(const char* where, int expected, int actual) {
  std::fprintf(stderr, "Lua stack unbalanced in %s: expected top %d, got %d\n", where, expected, actual);
  std::abort();
}

}  // namespace detail

// The base class is initialised before the members, so what() is composed while both strings are
// still intact; only then are they moved from.
LuaError::LuaError(std::string message, std::string traceback)
    : std::runtime_error(traceback.empty() ? message : message + "\n" + traceback),
      message_(std::move(message)),
      traceback_(std::move(traceback)) {}

// An allocator given in the options is used as it is; memory_limit applies only to the one created
// here.
LuaEnv::LuaEnv(LuaEnvOptions options)
    : options_(std::move(options)),
      allocator_(options_.allocator ? options_.allocator : std::make_shared<LuaAllocator>(options_.memory_limit)),
      classes_(std::make_unique<detail::ClassRegistry>()) {}

std::shared_ptr<LuaEnv> LuaEnv::Create(LuaEnvOptions options) {
  // The shared_ptr owns the object before Open runs, so a throw from Open still destroys it.
  std::shared_ptr<LuaEnv> env(new LuaEnv(std::move(options)));
  env->Open();
  return env;
}

void LuaEnv::Open() {
  // The environment pointer goes into the extra space right after this, before anything can call
  // From. Lua copies that space into each new coroutine, so From works there too.
  state_ = lua_newstate(detail::Allocate, allocator_.get());
  if (!state_) throw LuaError("cannot create a Lua state: not enough memory");
  *static_cast<LuaEnv**>(lua_getextraspace(state_)) = this;
  lua_atpanic(state_, detail::Panic);
  // Set on the main thread before any coroutine exists: every thread inherits it.
  if (options_.call_time_limit > 0) lua_sethook(state_, detail::WatchdogHook, LUA_MASKCOUNT, detail::kWatchdogCount);
  try {
    detail::Protected(state_, detail::OpenLibraries, nullptr, 0);
    classes_->Open(state_);
  } catch (...) {
    // Closes the half-opened state at once, then passes the original error on.
    CloseNow();
    throw;
  }
}

// Called only when the call depth leaves 0, so nested calls share the outermost deadline. A limit
// of 0.5 puts it 500,000,000 ns ahead.
void LuaEnv::ArmWatchdog() {
  deadline_ns_ = detail::NowNs() + static_cast<std::int64_t>(options_.call_time_limit * 1e9);
}

bool LuaEnv::WatchdogExpired() {
  // Expiry sticks until the next outermost EnterCall clears it, but counts only while a call is
  // running.
  if (expired_) return call_depth_ > 0;
  if (call_depth_ == 0 || options_.call_time_limit <= 0 || detail::NowNs() < deadline_ns_) return false;
  expired_ = true;
  return true;
}

namespace {

// "the function defined at game.lua:12", from the outermost frame of L.
std::string DescribeOutermostFunction(lua_State* L) {
  // Climbs until no further frame exists: with three frames, levels 0 to 2, it stops at 2. An
  // empty stack fails the next check and gets the general wording.
  lua_Debug frame;
  int level = 0;
  while (lua_getstack(L, level + 1, &frame)) ++level;
  if (!lua_getstack(L, level, &frame) || !lua_getinfo(L, "S", &frame)) return "a Lua call";
  if (std::strcmp(frame.what, "main") == 0) return std::string("the main chunk of ") + frame.short_src;
  if (std::strcmp(frame.what, "Lua") == 0)
    return std::string("the function defined at ") + frame.short_src + ":" + std::to_string(frame.linedefined);
  return "a Lua call";
}

std::string FormatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

}  // namespace

const std::string& LuaEnv::WatchdogMessage(lua_State* L) noexcept {
  try {
    std::string who;
    // With a NamedCall active the text reads like "Update of LuaBehaviour on 'Door' ran for more
    // than 2 s"; without one, the outermost Lua function is described.
    if (!call_name_.function.empty()) {
      who = std::string(call_name_.function) + " of " + std::string(call_name_.owner);
      if (call_name_.object) who += " on '" + call_name_.object->GetName() + "'";
    } else {
      who = DescribeOutermostFunction(L);
    }
    watchdog_message_ = who + " ran for more than " + FormatSeconds(options_.call_time_limit) + " s";
  } catch (...) {
    // If building the text fails, the hook still raises, with only the source position as its
    // message.
    watchdog_message_.clear();
  }
  return watchdog_message_;
}

LuaEnv::~LuaEnv() { CloseNow(); }

void LuaEnv::Close() {
  if (call_depth_ > 0) {
    close_pending_ = true;
    return;
  }
  // Finalizers run by lua_close may drop the last outside share; this one keeps the object alive
  // until CloseNow is done.
  auto keep = weak_from_this().lock();
  CloseNow();
}

void LuaEnv::CloseNow() {
  // A finalizer can lead back here during lua_close, and the state must not be closed twice.
  if (!state_ || closing_) return;
  closing_ = true;  // references let go of their slots without touching the state
  // Finalizers run inside this call and may still need loaders, classes and parked values, so
  // those are cleared only afterwards.
  lua_close(state_);
  state_ = nullptr;
  parking_.ReleaseAll();
  loaders_.clear();
  free_refs_.clear();
  reserved_refs_ = 0;
  // A fresh registry rather than null, because Classes() dereferences the pointer even after
  // closing.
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
  // Declared before the stack guards so that it ends after them: leaving the scope may carry out a
  // pending Close(), which frees L.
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
  // A syntax error arrives here without passing the handler, so PopError then sees a plain string
  // and the traceback stays empty.
  if (status != LUA_OK) {
    LuaError error = detail::PopError(L);
    lua_settop(L, handler - 1);
    throw error;
  }
  detail::StackRestore restore(L, handler - 1);
  LuaResults results;
  int top = lua_gettop(L);
  // Everything above the handler is a result: handler at 1 and top at 3 means two values. A chunk
  // that returns nothing gives an empty vector.
  results.reserve(static_cast<std::size_t>(top - handler));
  for (int i = handler + 1; i <= top; ++i) results.push_back(LuaRef::FromStack(L, i));
  return results;
}

// The chunk is parsed but not run, so no CallScope is opened and the time limit is not armed.
LuaFunction LuaEnv::Load(std::string_view chunk, std::string_view chunk_name) {
  std::shared_ptr<LuaEnv> self = shared_from_this();
  lua_State* L = detail::OpenState(self);
  detail::StackGuard guard(L, "LuaEnv::Load");
  std::string name(chunk_name);
  const char* data = chunk.data();
  std::size_t size = chunk.size();
  detail::SkipBom(data, size);
  if (detail::IsPrecompiled(data, size))
    throw LuaError("refusing precompiled chunk '" + name + "': only source text is loaded");
  if (!lua_checkstack(L, 2)) throw LuaError("Lua stack overflow");
  if (luaL_loadbufferx(L, data, size, name.c_str(), "t") != LUA_OK) throw detail::PopError(L);
  detail::StackRestore restore(L, lua_gettop(L) - 1);
  return LuaFunction(LuaRef::FromStack(L, -1));
}

void LuaEnv::AddLoader(Loader loader, MissDescription describe_miss) {
  lua_State* L = detail::OpenState(shared_from_this());
  detail::StackGuard guard(L, "LuaEnv::AddLoader");
  auto owned = std::make_unique<LoaderEntry>(LoaderEntry{std::move(loader), std::move(describe_miss)});
  // Position 1 belongs to package.preload, so the first loader goes to 2 and the second to 3.
  detail::AddLoaderContext context{owned.get(), 2 + loader_count_};
  // Ownership is settled before Lua sees the pointer. Moving the unique_ptr does not change the
  // entry's address, and the count rises only after the insertion succeeds.
  loaders_.push_back(std::move(owned));
  detail::Protected(L, detail::InsertSearcher, &context, 0);
  ++loader_count_;
}

void LuaEnv::Tick() {
  std::shared_ptr<LuaEnv> self = shared_from_this();
  lua_State* L = detail::OpenState(self);
  // A Close() called by a finalizer during the step is put off until the step has ended.
  detail::CallScope scope(self);
  detail::StackGuard guard(L, "LuaEnv::Tick");
  detail::Protected(L, detail::GcStep, nullptr, 0);
}

namespace detail {
namespace {

struct ReserveContext {
  std::vector<int>* slots;
  int count;
};

int ReserveSlots(lua_State* L) {
  auto* context = static_cast<ReserveContext*>(lua_touserdata(L, 1));
  for (int i = 0; i < context->count; ++i) {
    // False, not nil: luaL_ref answers nil with LUA_REFNIL and reserves no slot.
    lua_pushboolean(L, 0);
    context->slots->push_back(luaL_ref(L, LUA_REGISTRYINDEX));  // capacity reserved: no C++ allocation
  }
  return 0;
}

}  // namespace
}  // namespace detail

int LuaEnv::TakeRef(lua_State* L, int index) {
  index = lua_absindex(L, index);
  if (free_refs_.empty()) {
    // The pool starts at 64 slots and then doubles: 64, 128, 256.
    const int count = reserved_refs_ < 64 ? 64 : reserved_refs_;
    // Room for all slots ever reserved, not just the new ones, so DropRef can hand back each of
    // them without allocating.
    free_refs_.reserve(static_cast<std::size_t>(reserved_refs_ + count));
    detail::ReserveContext context{&free_refs_, count};
    try {
      detail::Protected(L, detail::ReserveSlots, &context, 0);
    } catch (...) {
      reserved_refs_ += static_cast<int>(free_refs_.size());  // those taken before the failure stay ours
      throw;
    }
    reserved_refs_ += count;
  }
  const int ref = free_refs_.back();
  free_refs_.pop_back();
  lua_pushvalue(L, index);
  lua_rawseti(L, LUA_REGISTRYINDEX, ref);  // the slot exists: nothing is allocated
  return ref;
}

void LuaEnv::DropRef(int ref) noexcept {
  if (!state_ || closing_) return;
  // Overwriting with false frees the old value for collection but keeps the registry key in place.
  // With nil, a rehash could drop the key, and a later store in TakeRef might have to allocate.
  lua_pushboolean(state_, 0);
  lua_rawseti(state_, LUA_REGISTRYINDEX, ref);
  free_refs_.push_back(ref);  // within the capacity reserved with the slot
}

LuaTable LuaEnv::Globals() {
  lua_State* L = detail::OpenState(shared_from_this());
  detail::StackGuard guard(L, "LuaEnv::Globals");
  // Reads the globals table straight from the registry, so no metamethod runs.
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  LuaRef ref = LuaRef::FromStack(L, -1);
  lua_pop(L, 1);
  return LuaTable(std::move(ref));
}

}  // namespace binding
