/*
 * Joins path pieces as plain text and creates folders. Joining neither looks at the disk nor
 * resolves "..". The two Ensure functions share CreateFolder, whose result holds the reason on
 * failure and nothing on success, and they turn a reason into a log line.
 */
#include "base/OrvPathHelper.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/OrvLogHelper.h"

namespace {

bool EndsWith(std::string_view s, char c) { return !s.empty() && s.back() == c; }

void Slashify(std::string& s) { std::replace(s.begin(), s.end(), '\\', '/'); }

// Creates dir with its parents; on failure returns the reason.
std::optional<std::string> CreateFolder(const std::string& dir) {
  if (dir.empty()) return std::string("the folder name is empty");
  std::error_code ec;
  const std::filesystem::path p(dir);
  if (std::filesystem::is_directory(p, ec)) return std::nullopt;
  // A missing folder may come back as an error and is the case to go on with; others, such as
  // denied access, end here.
  if (ec && ec != std::errc::no_such_file_or_directory) return ec.message();
  std::filesystem::create_directories(p, ec);
  if (ec) return ec.message();
  // Checks the outcome itself instead of relying on create_directories to report a file that holds
  // the name.
  if (!std::filesystem::is_directory(p, ec)) return std::string("a file of that name is in the way");
  return std::nullopt;
}

}  // namespace

std::string OrvPathHelper::Combine(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  if (EndsWith(a, '/')) return std::string(a) + std::string(b);
  if (EndsWith(a, '\\')) {
    // Converts both pieces: "x\" and "y\z" give "x/y/z". When a ends in neither separator, its
    // backslashes stay.
    std::string joined = std::string(a) + std::string(b);
    Slashify(joined);
    return joined;
  }
  return std::string(a) + "/" + std::string(b);
}

// "a", an absent piece and "b" give "a/b". One piece that ends in "\" is enough to have the whole
// result converted at the end.
std::string OrvPathHelper::Combines(const std::vector<std::optional<std::string>>& parts) {
  std::string result;
  bool convert = false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i] || parts[i]->empty()) continue;
    const std::string& part = *parts[i];
    result += part;
    if (EndsWith(part, '/')) continue;
    if (EndsWith(part, '\\')) {
      convert = true;
      continue;
    }
    // The test is on the index, so a piece followed only by empty ones keeps its "/".
    if (i != parts.size() - 1) result += '/';
  }
  if (convert) Slashify(result);
  return result;
}

std::string OrvPathHelper::Combines(const std::vector<std::string>& parts) {
  std::vector<std::optional<std::string>> optional_parts(parts.begin(), parts.end());
  return Combines(optional_parts);
}

std::optional<std::string> OrvPathHelper::ReplaceSeparator(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  // The explicit string_view picks the overload below; a plain std::string would convert to either
  // parameter type.
  return ReplaceSeparator(std::string_view(*path));
}

std::string OrvPathHelper::ReplaceSeparator(std::string_view path) {
  std::string s(path);
  Slashify(s);
  return s;
}

bool OrvPathHelper::EnsureDirectory(std::string_view dirPath) {
  if (dirPath.empty()) return false;
  if (auto failure = CreateFolder(std::string(dirPath))) {
    OrvLogHelper::LogError(TAG, "EnsureDirectory dirPath[" + std::string(dirPath) + "] error[" + *failure + "]");
    return false;
  }
  return true;
}

bool OrvPathHelper::EnsureParentDirectory(std::string_view path) {
  if (path.empty()) return false;
  const auto cut = path.find_last_of("/\\");
  std::string folder;
  // For "/a" the text before the separator is empty, which CreateFolder refuses, so the root is
  // named outright.
  if (cut == 0)
    folder = "/";
  else if (cut != std::string_view::npos)
    folder = std::string(path.substr(0, cut));
  // A bare file name has no separator, so folder is empty here and the result is false.
  if (auto failure = CreateFolder(folder)) {
    OrvLogHelper::LogError(TAG, "EnsureParentDirectory path[" + std::string(path) + "] error[" + *failure + "]");
    return false;
  }
  return true;
}
