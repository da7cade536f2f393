/*
 * Resolves paths to an absolute form with links followed and compares them part by part, so
 * /data/app2 does not count as inside /data/app.
 */
#include "engine/path_inside.h"

#include <system_error>

namespace engine {

namespace fs = std::filesystem;

std::optional<fs::path> ResolvePath(std::string_view path) {
  std::error_code ec;
  // weakly_canonical can leave a path relative when its first part does not exist.
  const fs::path absolute = fs::absolute(fs::path(path), ec);
  if (ec) return std::nullopt;
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  if (ec) return std::nullopt;
  return resolved;
}

bool IsSameOrInside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // the empty last part of "dir/"
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace engine
