/*
 * Decides which folders scripts may reach by path. CheckScriptPath tests a path against a freshly
 * built folder list, RequireScriptPath turns a refusal into an exception, and ScriptFilePolicy
 * builds a policy from the same folder function.
 */
#include "lua/ScriptFileAccess.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/application.h"

std::vector<binding::FileRoot> ScriptFolders() {
  const engine::AppLayout& layout = engine::Application::Layout();
  std::vector<binding::FileRoot> roots;
  roots.push_back({layout.persistent_data_path, true, "persistent data"});
  roots.push_back({layout.temporary_cache_path, true, "temporary cache"});
  std::error_code ec;
  // The error_code overload does not throw: a path that is missing or cannot be examined counts as
  // no folder and is left out.
  if (!layout.streaming_assets_path.empty() && std::filesystem::is_directory(layout.streaming_assets_path, ec))
    roots.push_back({layout.streaming_assets_path, false, "shipped files"});
  return roots;
}

std::optional<std::string> CheckScriptPath(const std::string& path, binding::FileAccess access) {
  return binding::CheckInsideFolders(path, access, ScriptFolders());
}

void RequireScriptPath(const std::string& operation, const std::string& path, binding::FileAccess access) {
  if (auto why = CheckScriptPath(path, access))
    throw std::invalid_argument(operation + ": cannot use '" + path + "': " + *why);
}

binding::FilePolicy ScriptFilePolicy() { return binding::FolderPolicy(ScriptFolders); }
