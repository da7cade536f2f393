#pragma once
// Folder-tree work under OrvFileHelper and the start-up repair, every call
// through orv::CurrentFileOps(). Links inside a tree are never followed: a
// walk removes or copies the link itself, so nothing outside the tree is
// read, written or deleted. The folder a caller names may itself be a link.

#include <optional>
#include <string>
#include <string_view>

#include "base/FileOps.h"

namespace orv::filetree {

// Success, or the reason a call failed, as "call 'path': system text".
class FsStatus {
 public:
  FsStatus() = default;
  static FsStatus FromErrno(std::string_view call, std::string_view path);
  static FsStatus Failed(std::string text, int code = 0);

  bool ok() const { return !text_; }
  explicit operator bool() const { return ok(); }
  const std::string& text() const { return *text_; }
  int code() const { return code_; }

 private:
  std::optional<std::string> text_;
  int code_ = 0;
};

// The absolute, lexically normalised form of path, without a trailing "/"
// (except for the root). Empty for an empty path.
std::string FullPath(std::string_view path);

// True when the full path inner is outer or lies below it (both as FullPath gives them).
bool IsSameOrInside(const std::string& inner, const std::string& outer);
// True when the two paths name the same folder or one lies inside the other.
bool Overlap(std::string_view a, std::string_view b);

// Type of what path names, following a link at path itself; none when nothing
// is there. Other failures of the look-up count as nothing there.
std::optional<FolderEntryType> TypeAt(const std::string& path);
// The same without following a link at path.
std::optional<FolderEntryType> LinkTypeAt(const std::string& path);

// Creates dir and its missing parents. A link in the way of dir itself is
// followed only when followLink is set; otherwise it is replaced by a folder.
FsStatus MakeFolders(const std::string& dir, bool followLink = true);

// Deletes everything inside dir, keeping dir: sub-folders first, then files.
FsStatus RemoveContents(const std::string& dir);
// Deletes path with everything below it (a link is removed, not followed).
FsStatus RemoveTree(const std::string& path);

// Copies one regular file over target; a link at target is replaced.
FsStatus CopyFile(const std::string& source, const std::string& target);
// Recreates the link at source (its text, unresolved) at target.
FsStatus CopyLink(const std::string& source, const std::string& target);

// Flushes the file system that holds path (or its nearest existing parent).
FsStatus SyncFileSystemOf(const std::string& path);

// A free name beside path for keeping it aside: path + "." + tag + "-" + the
// UTC time (as 20250101T120000Z), with "-N" added while that name is taken.
std::string AsideName(const std::string& path, std::string_view tag);

// Whole content of a regular file.
FsStatus ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace orv::filetree
