#pragma once
// Whether a path lies in a folder once links are followed: the one test behind
// every check that a path from outside (a script's file, a journal entry)
// stays inside the folders it may use.

#include <filesystem>
#include <optional>
#include <string_view>

namespace engine {

// path made absolute (against the working directory) and followed through
// every link that exists along it; a tail that does not exist yet is kept as
// written, less its "." and ".." parts. None when it cannot be resolved.
std::optional<std::filesystem::path> ResolvePath(std::string_view path);

// True when path is folder or lies below it, both as ResolvePath gives them.
bool IsSameOrInside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace engine
