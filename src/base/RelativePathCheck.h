#pragma once
// Whether a path that came from outside (a manifest key, a zip entry name)
// stays below the folder it is joined to. Refused: empty paths, absolute
// paths, a ".." part, a backslash (another platform's separator, which could
// hide a ".." part), a NUL byte (it cuts the path short in the C calls) and a
// drive prefix such as "C:".

#include <optional>
#include <string>
#include <string_view>

namespace orv {

// Why path would not stay below its folder, or none when it is safe.
std::optional<std::string> UnsafeRelativePathReason(std::string_view path);

}  // namespace orv
