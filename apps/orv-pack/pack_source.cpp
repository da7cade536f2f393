/*
 * Walks a folder tree into a sorted list that pairs each entry's name with the place to read it
 * from, and supplies the path comparison used for links and for OUT. ListSource resolves the
 * folder once with ResolvedPath, then tests each link's target against it with IsSameOrInside.
 * ListFiles reduces that listing to its files and accepts an empty tree. A refused entry ends the
 * walk with BadInput, so callers get a complete listing or none.
 */
#include "pack_source.h"

#include <algorithm>

#include "pack_output.h"

namespace orvpack {
namespace fs = std::filesystem;

fs::path ResolvedPath(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec).lexically_normal();
  // "dir/" normalises to a path with an empty last part; dropping it makes "dir/" and "dir"
  // compare equal.
  if (!absolute.has_filename() && absolute.has_parent_path()) absolute = absolute.parent_path();
  // weakly_canonical resolves the part that exists and keeps the rest, so an OUT that is not there
  // yet can be compared too.
  const fs::path resolved = fs::weakly_canonical(absolute, ec);
  return ec ? absolute : resolved;
}

bool IsSameOrInside(const fs::path& inner, const fs::path& outer) {
  // With outer /a/b, inner /a/b/c gives "c" and /a/b gives ".", both accepted; /a/x gives "../x"
  // and is refused. An empty result means the two cannot be related. Both paths should come from
  // ResolvedPath, as the test is on text alone.
  const fs::path rel = inner.lexically_relative(outer);
  return !rel.empty() && *rel.begin() != "..";
}

SourceListing ListSource(const fs::path& folder, const std::string& what, HiddenNames hidden, EmptyFolder empty) {
  std::error_code ec;
  const auto status = fs::status(folder, ec);
  if (!fs::exists(status)) throw BadInput(what + " " + folder.string() + " does not exist");
  if (!fs::is_directory(status)) throw BadInput(what + " " + folder.string() + " is not a folder");
  const fs::path real_folder = ResolvedPath(folder);

  SourceListing listing;
  fs::recursive_directory_iterator it(folder, ec), end;
  if (ec) throw BadInput("cannot read the folder " + folder.string() + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    if (hidden == HiddenNames::Skip && path.filename().string().starts_with(".")) {
      // Without this the walk would still enter a hidden folder and list its visible children.
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    const fs::path relative = path.lexically_relative(folder);
    // Asks about the link itself, so links reach their own branch below instead of passing as the
    // file they lead to.
    const auto link_status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(link_status)) {
      listing.entries.push_back({relative, path, true});
      continue;
    }
    if (fs::is_symlink(link_status)) {
      const auto target_status = fs::status(path, ec);
      if (!fs::exists(target_status)) throw BadInput(path.string() + " is a broken link");
      const fs::path target = fs::canonical(path, ec);
      if (ec) throw BadInput("cannot follow the link " + path.string() + ": " + ec.message());
      if (!IsSameOrInside(target, real_folder))
        throw BadInput(path.string() + " is a link that leads outside " + what + " (to " + target.string() + ")");
      if (fs::is_directory(target_status))
        throw BadInput(path.string() + " is a link to a folder; links to folders are not followed");
      if (!fs::is_regular_file(target_status)) throw BadInput(path.string() + " is not a regular file or folder");
      listing.entries.push_back({relative, target, false});
      ++listing.file_count;
      continue;
    }
    if (!fs::is_regular_file(link_status)) throw BadInput(path.string() + " is not a regular file or folder");
    listing.entries.push_back({relative, path, false});
    ++listing.file_count;
  }
  if (ec) throw BadInput("cannot read the folder " + folder.string() + ": " + ec.message());
  if (listing.file_count == 0 && empty == EmptyFolder::Refused)
    throw BadInput(what + " " + folder.string() + " holds no files");
  // Paths compare part by part, so a folder comes before its contents and "a/x" before "a-b",
  // although "-" sorts before "/" in plain text.
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const SourceEntry& a, const SourceEntry& b) { return a.relative < b.relative; });
  return listing;
}

std::vector<std::pair<std::string, fs::path>> ListFiles(const fs::path& folder, bool skip_hidden) {
  std::vector<std::pair<std::string, fs::path>> files;
  for (const SourceEntry& entry :
       ListSource(folder, "the folder", skip_hidden ? HiddenNames::Skip : HiddenNames::Keep, EmptyFolder::Allowed)
           .entries)
    if (!entry.is_folder) files.emplace_back(entry.relative.generic_string(), entry.file);
  return files;
}

}  // namespace orvpack
