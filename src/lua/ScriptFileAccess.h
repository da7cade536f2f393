#pragma once
// The folders scripts may use by path: the app's persistent data and
// temporary cache folders, and read-only the package's shipped files when
// they are a folder (on Android they sit inside the package file and are read
// through CallAndroid instead). Every operation that takes a path from a
// script (io.open, os.remove, the System file classes, the folder helpers)
// asks the same policy.

#include <optional>
#include <string>
#include <vector>

#include "binding/sandbox.h"

std::vector<binding::FileRoot> ScriptFolders();

// Empty when a script may use `path` as asked, otherwise why not.
std::optional<std::string> CheckScriptPath(const std::string& path, binding::FileAccess access);

// Throws std::invalid_argument("<operation>: cannot use '<path>': <why>") when
// a script may not use `path`.
void RequireScriptPath(const std::string& operation, const std::string& path, binding::FileAccess access);

binding::FilePolicy ScriptFilePolicy();
