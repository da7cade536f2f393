/*
 * Decides whether a path may be acted on by resolving it and then comparing it with each resolved
 * app folder, and returns the reason for a refusal.
 */
#include "base/AppFolders.h"

#include "engine/application.h"
#include "engine/path_inside.h"

namespace orv {

std::optional<std::string> OutsideAppFolders(std::string_view path) {
  if (path.empty() || path.front() != '/') return "not an absolute path";
  const auto resolved = engine::ResolvePath(path);
  if (!resolved) return "the path cannot be resolved";
  for (const std::string* root :
       {&engine::Application::persistentDataPath(), &engine::Application::temporaryCachePath()}) {
    // An unset or relative root is passed over, so it cannot widen what is accepted.
    if (root->empty() || root->front() != '/') continue;
    if (const auto folder = engine::ResolvePath(*root); folder && engine::IsSameOrInside(*resolved, *folder))
      return std::nullopt;
  }
  return "outside the app's folders (it resolves to " + resolved->string() + ")";
}

}  // namespace orv
