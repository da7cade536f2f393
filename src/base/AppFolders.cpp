#include "base/AppFolders.h"

#include <filesystem>
#include <system_error>

#include "engine/application.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The path through every link that exists along it, normalised; a tail that
// does not exist yet is kept as written, less its "." and ".." parts.
std::optional<fs::path> Resolved(std::string_view path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(fs::path(path), ec);
  if (ec) return std::nullopt;
  return resolved.lexically_normal();
}

bool SameOrInside(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the empty last part of "/a/b/"
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> OutsideAppFolders(std::string_view path) {
  if (path.empty() || path.front() != '/') return "not an absolute path";
  const auto resolved = Resolved(path);
  if (!resolved) return "the path cannot be resolved";
  for (const std::string* root :
       {&engine::Application::persistentDataPath(), &engine::Application::temporaryCachePath()}) {
    if (root->empty() || root->front() != '/') continue;
    if (const auto folder = Resolved(*root); folder && SameOrInside(*resolved, *folder)) return std::nullopt;
  }
  return "outside the app's folders (it resolves to " + resolved->string() + ")";
}

}  // namespace orv
