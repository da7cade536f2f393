#pragma once
// The files of a source folder (SRC of encrypt and bundles, GAME of build),
// listed the same way for every command: sorted, each under its own path
// below the folder. A link to a file inside the folder is taken under the
// link's own name; a link that leads outside the folder, a link to a folder,
// a broken link and anything that is not a file or a folder are refused, as
// is a folder without a single file.

#include <filesystem>
#include <string>
#include <vector>

namespace orvpack {

struct SourceEntry {
  std::filesystem::path relative;  // below the source folder, as listed (a link keeps its name)
  std::filesystem::path file;      // where to read it (for a link, what it leads to)
  bool is_folder = false;
};

struct SourceListing {
  std::vector<SourceEntry> entries;  // folders and files, sorted by relative path
  std::size_t file_count = 0;
};

enum class HiddenNames { Keep, Skip };

enum class EmptyFolder { Refused, Allowed };

// `what` names the folder in messages ("SRC", "GAME"). Throws BadInput.
SourceListing ListSource(const std::filesystem::path& folder, const std::string& what, HiddenNames hidden,
                         EmptyFolder empty = EmptyFolder::Refused);

// The files alone, as (path below the folder with "/", where to read it),
// sorted by path; an empty folder gives none.
std::vector<std::pair<std::string, std::filesystem::path>> ListFiles(const std::filesystem::path& folder,
                                                                     bool skip_hidden);

// The folder as an absolute path with links resolved, for comparing places.
std::filesystem::path ResolvedPath(const std::filesystem::path& path);
// True when `inner` is `outer` or lies inside it.
bool IsSameOrInside(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace orvpack
