#pragma once
// What the scripts of an environment may reach outside Lua itself.
//
// Scripts arrive in downloaded bundles, so the standard library is cut down
// when an environment opens (LuaEnv::Create):
//   - no native code: package.loadlib, package.cpath and the C searchers are
//     gone; require finds modules in package.preload and through the loaders
//     added with LuaEnv::AddLoader only, never in the host's Lua paths or the
//     working directory;
//   - no processes: os.execute, io.popen and os.exit are gone;
//   - files by name (io.open, io.lines, io.input, io.output, loadfile,
//     dofile, os.remove, os.rename) only where the environment's FilePolicy
//     allows; os.tmpname and package.searchpath are gone;
//   - of the debug library only debug.traceback is left: the others reach
//     upvalues, locals, the registry and the functions on the stack, and
//     through them the unrestricted loaders the sandbox keeps as upvalues;
//   - load, loadfile and dofile load source text only (bytecode is not
//     verified by Lua and can corrupt memory).

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace binding {

enum class FileAccess { Read, Write };

// Empty when a script may open (or change) the file at `path`; otherwise the
// reason it may not, for the script's error message.
using FilePolicy = std::function<std::optional<std::string>(const std::string& path, FileAccess access)>;

struct FileRoot {
  std::string folder;
  bool writable = false;
  std::string label;  // "persistent data", for messages
};

// Whether `path` (made absolute against the working directory, with "..",
// "." and symbolic links of existing parts resolved) lies inside one of the
// roots, writable for Write. Empty when allowed, else the reason.
std::optional<std::string> CheckInsideFolders(const std::string& path, FileAccess access,
                                              const std::vector<FileRoot>& roots);

// A policy over folders that may change while the environment lives (the
// app's layout): `roots` is asked on every check.
FilePolicy FolderPolicy(std::function<std::vector<FileRoot>()> roots);

}  // namespace binding
