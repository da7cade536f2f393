#pragma once
// Whether a relative path that came from outside (a manifest key, a zip entry
// name) stays inside the folder it is joined to. Refused: an empty path, an
// absolute one, a drive prefix ("C:"), a ".." part, a backslash (another
// system's separator, or a way round the ".." test) and a NUL byte.

#include <optional>
#include <string>
#include <string_view>

// None when the path stays inside; otherwise why it does not.
std::optional<std::string> WhyPathEscapes(std::string_view relativePath);
inline bool IsContainedPath(std::string_view relativePath) { return !WhyPathEscapes(relativePath).has_value(); }
