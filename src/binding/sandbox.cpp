/*
 * Cuts a new Lua state's standard library down and puts checks in front of what stays.
 * InstallSandbox edits the library tables in place: some functions are dropped, while others
 * become wrappers that hold the original as upvalue 1. A file wrapper passes the name to
 * AskPolicy, which consults the environment's FilePolicy, and CallOriginal forwards the untouched
 * arguments once that returns 0. A refusal is parked as text during the C++ phase and becomes
 * return values or a Lua error only afterwards. FolderPolicy supplies such a policy from a list of
 * folders, judged by CheckInsideFolders.
 */
#include "binding/sandbox.h"

#include <cerrno>
#include <cstring>

#include "binding/call_safety.h"
#include "binding/lua_env.h"
#include "binding/sandbox_install.h"
#include "engine/path_inside.h"

namespace binding {
namespace {

// Roots {"/d", read-only, label "data"} and {"/s", writable, no label} give "data (read-only),
// /s". Roots without a folder are skipped here as in the check, so the message names no place that
// could not match.
std::string Labels(const std::vector<FileRoot>& roots) {
  std::string out;
  for (const FileRoot& root : roots) {
    if (root.folder.empty()) continue;
    if (!out.empty()) out += ", ";
    out += root.label.empty() ? root.folder : root.label;
    if (!root.writable) out += " (read-only)";
  }
  return out.empty() ? "none" : out;
}

}  // namespace

std::optional<std::string> CheckInsideFolders(const std::string& path, FileAccess access,
                                              const std::vector<FileRoot>& roots) {
  if (path.empty()) return std::string("an empty path names no file");
  const auto resolved = engine::ResolvePath(path);
  if (!resolved) return std::string("cannot resolve the path");
  // A read-only match does not end the search, because a later root may cover the same path and be
  // writable. The flag only picks the more precise message once no root has allowed the access.
  bool read_only_match = false;
  for (const FileRoot& root : roots) {
    if (root.folder.empty()) continue;
    // The root is resolved the same way as the path, so both sides of the comparison are in the
    // same form. A root that cannot be resolved grants nothing.
    const auto folder = engine::ResolvePath(root.folder);
    if (!folder || !engine::IsSameOrInside(*resolved, *folder)) continue;
    if (access == FileAccess::Read || root.writable) return std::nullopt;
    read_only_match = true;
  }
  if (read_only_match) return std::string("the folder is read-only for scripts");
  return "outside the folders scripts may use (" + Labels(roots) + ")";
}

FilePolicy FolderPolicy(std::function<std::vector<FileRoot>()> roots) {
  return [roots = std::move(roots)](const std::string& path, FileAccess access) {
    return CheckInsideFolders(path, access, roots());
  };
}

namespace detail {
namespace {

// C++ phase of a confined call: 0 when the policy allows `path`, else an
// error code whose parked text reads "cannot <verb> '<path>': <reason>".
int AskPolicy(lua_State* L, const char* verb, const char* path, FileAccess access) noexcept {
  // No exception may leave this function, since its callers are C functions run by Lua. The
  // strings built here are also destroyed before a caller raises, so a longjmp skips no
  // destructor.
  try {
    const FilePolicy& policy = LuaEnv::From(L).Files();
    // An environment without a policy refuses every name rather than allowing it.
    std::optional<std::string> why =
        policy ? policy(path, access) : std::optional<std::string>("scripts may not use files by name here");
    if (!why) return 0;
    return ParkError(L, std::string("cannot ") + verb + " '" + path + "': " + *why);
  } catch (const std::exception& e) {
    return ParkError(L, std::string("cannot ") + verb + " '" + path + "': " + e.what());
  } catch (...) {
    return kOutOfMemoryCode;
  }
}

// The io library's failure triple: nil, message, errno.
int Refused(lua_State* L, int code) {
  // The number is EACCES whatever the reason was, even for a path that could not be resolved; only
  // the message tells them apart.
  lua_pushnil(L);
  PushParkedText(L, code);
  lua_pushinteger(L, EACCES);
  return 3;
}

// Calls upvalue 1 (the original function) with every argument.
int CallOriginal(lua_State* L) {
  // With arguments a, b the stack becomes original, a, b, so the top is 3 and two arguments are
  // passed. The call consumes all of that, which is why the new top is the number of results.
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// "r" and "rb" count as reading; "r+" needs write access because the plus sign allows changes.
FileAccess AccessOfMode(const char* mode) { return std::strpbrk(mode, "wa+") ? FileAccess::Write : FileAccess::Read; }

int ConfinedOpen(lua_State* L) {  // io.open(filename, mode)
  const char* name = luaL_checkstring(L, 1);
  const char* mode = luaL_optstring(L, 2, "r");
  if (int code = AskPolicy(L, "open", name, AccessOfMode(mode)); code != 0) return Refused(L, code);
  return CallOriginal(L);
}

int ConfinedLines(lua_State* L) {  // io.lines([filename, ...])
  // Without a name, or with nil, io.lines reads the current default input, so there is no path to
  // ask about.
  if (lua_type(L, 1) > LUA_TNIL) {
    const char* name = luaL_checkstring(L, 1);
    if (int code = AskPolicy(L, "open", name, FileAccess::Read); code != 0) RaiseParkedError(L, code);
  }
  return CallOriginal(L);
}

template <FileAccess kAccess>
int ConfinedDefaultFile(lua_State* L) {  // io.input([file]), io.output([file])
  if (lua_type(L, 1) == LUA_TSTRING) {
    const char* name = lua_tostring(L, 1);
    if (int code = AskPolicy(L, "open", name, kAccess); code != 0) RaiseParkedError(L, code);
  }
  return CallOriginal(L);
}

int ConfinedRemove(lua_State* L) {  // os.remove(filename)
  const char* name = luaL_checkstring(L, 1);
  if (int code = AskPolicy(L, "remove", name, FileAccess::Write); code != 0) return Refused(L, code);
  return CallOriginal(L);
}

int ConfinedRename(lua_State* L) {  // os.rename(oldname, newname)
  const char* from = luaL_checkstring(L, 1);
  const char* to = luaL_checkstring(L, 2);
  if (int code = AskPolicy(L, "rename", from, FileAccess::Write); code != 0) return Refused(L, code);
  // Both names must pass before the original runs, as a rename changes the folder it takes from
  // and the one it puts into.
  if (int code = AskPolicy(L, "rename to", to, FileAccess::Write); code != 0) return Refused(L, code);
  return CallOriginal(L);
}

// load, loadfile and dofile of the base library accept precompiled chunks,
// which Lua does not verify: a damaged or hostile one can corrupt memory.
// These replacements load text only.
int TextOnlyLoad(lua_State* L) {  // upvalue 1: the original load
  // Slot 3 must exist before it can be replaced, but the stack is never cut: load tells an absent
  // fourth argument from a nil environment. So load(s) becomes load(s, nil, "t"), and load(s, n,
  // "b", env) becomes load(s, n, "t", env).
  if (lua_gettop(L) < 3) lua_settop(L, 3);
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  return CallOriginal(L);
}

int TextOnlyLoadFile(lua_State* L) {  // loadfile(filename, mode, env)
  const char* name = luaL_optstring(L, 1, nullptr);
  if (name) {
    if (int code = AskPolicy(L, "open", name, FileAccess::Read); code != 0) {
      lua_pushnil(L);
      PushParkedText(L, code);
      return 2;
    }
  }
  // Must be read before loading: after a call with two arguments the loaded chunk itself would sit
  // at index 3. An explicit nil still counts as an environment.
  int has_env = !lua_isnone(L, 3);
  if (luaL_loadfilex(L, name, "t") != LUA_OK) {
    // The loader left its message on top; nil goes beneath it to give the pair nil, message.
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
  }
  if (has_env) {
    lua_pushvalue(L, 3);
    // The first upvalue of a loaded chunk is _ENV. lua_setupvalue pops the value only when it
    // succeeds, so a failure needs the pop here.
    if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
  }
  return 1;
}

// Slot 1 holds the file name and everything above it is a result: a chunk returning two values
// leaves a top of 3.
int DoFileContinuation(lua_State* L, int, lua_KContext) { return lua_gettop(L) - 1; }

int TextOnlyDoFile(lua_State* L) {
  const char* name = luaL_optstring(L, 1, nullptr);
  if (name) {
    if (int code = AskPolicy(L, "open", name, FileAccess::Read); code != 0) RaiseParkedError(L, code);
  }
  // Fixes the top at exactly 1, even when called without arguments, because the continuation's
  // count relies on it.
  lua_settop(L, 1);
  if (luaL_loadfilex(L, name, "t") != LUA_OK) return lua_error(L);
  // The continuation lets the chunk yield across this C function; without a yield, the line below
  // returns the same count.
  lua_callk(L, 0, LUA_MULTRET, 0, DoFileContinuation);
  return DoFileContinuation(L, 0, 0);
}

// t[name] = closure over the current t[name].
void Wrap(lua_State* L, int table, const char* name, lua_CFunction wrapper) {
  // `table` must be an absolute index, since this push would shift a relative one.
  lua_getfield(L, table, name);
  lua_pushcclosure(L, wrapper, 1);
  lua_setfield(L, table, name);
}

void Remove(lua_State* L, int table, const char* name) {
  lua_pushnil(L);
  lua_setfield(L, table, name);
}

void RestrictBase(lua_State* L) {
  lua_pushglobaltable(L);
  int g = lua_gettop(L);
  Wrap(L, g, "load", TextOnlyLoad);
  lua_pushcfunction(L, TextOnlyLoadFile);
  lua_setfield(L, g, "loadfile");
  lua_pushcfunction(L, TextOnlyDoFile);
  lua_setfield(L, g, "dofile");
  lua_pop(L, 1);
}

void RestrictPackage(lua_State* L) {
  lua_getglobal(L, "package");
  int package = lua_gettop(L);
  Remove(L, package, "loadlib");
  Remove(L, package, "searchpath");
  lua_pushliteral(L, "");
  lua_setfield(L, package, "path");
  lua_pushliteral(L, "");
  lua_setfield(L, package, "cpath");
  // Only the preload searcher stays; the game's loaders follow it.
  lua_createtable(L, 4, 0);
  // The stack is now package, new table, old searchers. Once the first searcher is pushed, -3 is
  // the new table.
  lua_getfield(L, package, "searchers");
  lua_rawgeti(L, -1, 1);
  lua_rawseti(L, -3, 1);
  lua_pop(L, 1);
  lua_setfield(L, package, "searchers");
  lua_pop(L, 1);
}

void RestrictOs(lua_State* L) {
  lua_getglobal(L, "os");
  int os = lua_gettop(L);
  Remove(L, os, "execute");
  Remove(L, os, "exit");
  Remove(L, os, "tmpname");
  Wrap(L, os, "remove", ConfinedRemove);
  Wrap(L, os, "rename", ConfinedRename);
  lua_pop(L, 1);
}

void RestrictIo(lua_State* L) {
  lua_getglobal(L, "io");
  int io = lua_gettop(L);
  Remove(L, io, "popen");
  Wrap(L, io, "open", ConfinedOpen);
  Wrap(L, io, "lines", ConfinedLines);
  Wrap(L, io, "input", ConfinedDefaultFile<FileAccess::Read>);
  Wrap(L, io, "output", ConfinedDefaultFile<FileAccess::Write>);
  lua_pop(L, 1);
}

// In place, so package.loaded.debug is the cut-down table too.
void RestrictDebug(lua_State* L) {
  lua_getglobal(L, "debug");
  int debug = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, debug) != 0) {
    lua_pop(L, 1);
    // The type is tested first because lua_tostring would turn a numeric key into a string in
    // place and confuse lua_next.
    if (lua_type(L, -1) == LUA_TSTRING && std::strcmp(lua_tostring(L, -1), "traceback") == 0) continue;
    // lua_rawset pops the key it is given, and lua_next needs the original to continue.
    lua_pushvalue(L, -1);
    lua_pushnil(L);
    lua_rawset(L, debug);  // clearing a field during lua_next is allowed
  }
  lua_pop(L, 1);
}

}  // namespace

// Only the first byte is compared, and an empty buffer is rejected before it is read.
bool IsPrecompiled(const char* data, std::size_t size) { return size > 0 && data[0] == LUA_SIGNATURE[0]; }

void SkipBom(const char*& data, std::size_t& size) {
  if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
    data += 3;
    size -= 3;
  }
}

int InstallSandbox(lua_State* L) {
  RestrictBase(L);
  RestrictPackage(L);
  RestrictOs(L);
  RestrictIo(L);
  RestrictDebug(L);
  return 0;
}

}  // namespace detail
}  // namespace binding
