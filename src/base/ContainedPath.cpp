/*
 * Tests the text of a path alone, without touching the file system, and returns the first reason
 * found.
 */
#include "base/ContainedPath.h"

std::optional<std::string> WhyPathEscapes(std::string_view path) {
  if (path.empty()) return "the path is empty";
  if (path.find('\0') != std::string_view::npos) return "the path holds a NUL byte";
  if (path.find('\\') != std::string_view::npos) return "the path holds a backslash";
  if (path.front() == '/') return "the path is absolute";
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return "the path starts with a drive";
  }
  std::size_t start = 0;
  // Whole parts are compared, so "a/../b" is refused while "a..b" passes. After a trailing slash
  // start equals the size, which yields one empty last part and ends the loop.
  while (start <= path.size()) {
    const std::size_t end = path.find('/', start);
    const std::string_view part =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "..") return "the path has a \"..\" part";
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}
