/*
 * Checks the path purely as text and returns the first rule it breaks; the empty test comes first
 * because front() needs a character.
 */
#include "base/RelativePathCheck.h"

#include <algorithm>

namespace orv {

std::optional<std::string> UnsafeRelativePathReason(std::string_view path) {
  if (path.empty()) return "the path is empty";
  if (path.find('\0') != std::string_view::npos) return "the path holds a NUL byte";
  if (path.find('\\') != std::string_view::npos) return "the path holds a backslash";
  if (path.front() == '/') return "the path is absolute";
  if (path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    return "the path starts with a drive prefix";
  // "a/.." yields "a", then ".." and is refused; "..a" passes, since only a whole part counts.
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return "the path has a \"..\" part";
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace orv
