/*
 * Runs folder-tree work as small steps that stop at the first failure and hand it back as an
 * FsStatus with the failed call, the path and the errno. RemoveTree and RemoveContents call each
 * other one level at a time, and LinkTypeAt decides whether an entry is entered as a folder or
 * handled as a link. Nothing is rolled back, so a failed call can leave a tree partly made or
 * removed. FsStatus::FromErrno reads errno, so it must run before another call can change that
 * value.
 */
#include "journal/FileTree.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

namespace orv::filetree {
namespace {

constexpr std::size_t kCopyChunk = 256 * 1024;

// The root is a case of its own so that "/" and "a" give "/a", not "//a".
std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// "/a/b" gives "/a" and "/a" gives "/". A bare name such as "a" gives an empty string and "/"
// gives itself; MakeFolders ends its recursion on these two.
std::string ParentOf(const std::string& path) {
  const auto cut = path.find_last_of('/');
  if (cut == std::string::npos) return {};
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

std::optional<FolderEntryType> TypeOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FolderEntryType::File;
  if (S_ISDIR(mode)) return FolderEntryType::Folder;
  if (S_ISLNK(mode)) return FolderEntryType::Link;
  return FolderEntryType::Other;
}

// One write may take fewer bytes than asked for. With size 10 and a first write of 4, the next one
// starts at data + 4 and asks for 6.
FsStatus WriteAll(FileOps& ops, int fd, const char* data, std::size_t size, const std::string& path) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ops.Write(fd, data + done, size - done);
    if (n < 0) return FsStatus::FromErrno("write", path);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Closes fd; a failed close of a written file counts (the last data may be lost).
FsStatus CloseChecked(FileOps& ops, int fd, const std::string& path, FsStatus status) {
  // fd is closed in either case, but an earlier failure is kept, since it is the cause worth
  // reporting.
  if (ops.Close(fd) != 0 && status.ok()) return FsStatus::FromErrno("close", path);
  return status;
}

}  // namespace

FsStatus FsStatus::FromErrno(std::string_view call, std::string_view path) {
  // Saved first, because building the text below may itself change errno.
  const int code = errno;
  return Failed(std::string(call) + " '" + std::string(path) + "': " + std::generic_category().message(code), code);
}

// ok() tests whether text_ is set, so the result is a failure even with an empty text or a code of
// 0.
FsStatus FsStatus::Failed(std::string text, int code) {
  FsStatus status;
  status.text_ = std::move(text);
  status.code_ = code;
  return status;
}

std::string FullPath(std::string_view path) {
  if (path.empty()) return {};
  std::error_code ec;
  std::filesystem::path p(path);
  if (p.is_relative()) {
    const auto cwd = std::filesystem::current_path(ec);
    // If the current folder cannot be read, the path is normalised as it stands.
    if (!ec) p = cwd / p;
  }
  // Works on the text alone: "/a/x/../b/" becomes "/a/b/" even if x is a link. The loop below then
  // drops the last slash, and its size test keeps "/" whole.
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool IsSameOrInside(const std::string& inner, const std::string& outer) {
  if (inner.empty() || outer.empty()) return false;
  if (inner == outer || outer == "/") return true;
  // The slash test keeps "/data/ab" from counting as inside "/data/a", although the text begins
  // the same.
  return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

bool Overlap(std::string_view a, std::string_view b) {
  const std::string fa = FullPath(a), fb = FullPath(b);
  return IsSameOrInside(fa, fb) || IsSameOrInside(fb, fa);
}

std::optional<FolderEntryType> TypeAt(const std::string& path) {
  struct stat st {};
  if (path.empty() || CurrentFileOps().Stat(path.c_str(), &st) != 0) return std::nullopt;
  return TypeOfMode(st.st_mode);
}

std::optional<FolderEntryType> LinkTypeAt(const std::string& path) {
  struct stat st {};
  if (path.empty() || CurrentFileOps().Lstat(path.c_str(), &st) != 0) return std::nullopt;
  return TypeOfMode(st.st_mode);
}

// Tries dir itself first and turns to the parents only on ENOENT. With only "/a" present, "/a/b/c"
// fails, the recursion makes "/a/b", and the second Mkdir makes "c". The recursion uses the
// default followLink, so links among the parents are followed even when dir's own link is not.
FsStatus MakeFolders(const std::string& dir, bool followLink) {
  FileOps& ops = CurrentFileOps();
  if (dir.empty()) return FsStatus::Failed("the folder name is empty", EINVAL);
  int rc = ops.Mkdir(dir.c_str(), 0755);
  if (rc != 0 && errno == ENOENT) {
    const std::string parent = ParentOf(dir);
    if (parent.empty() || parent == dir) return FsStatus::FromErrno("mkdir", dir);
    if (FsStatus status = MakeFolders(parent); !status) return status;
    rc = ops.Mkdir(dir.c_str(), 0755);
  }
  if (rc == 0) return {};
  // errno still belongs to the last Mkdir here, be it the first try or the one after the parents
  // were made.
  if (errno != EEXIST) return FsStatus::FromErrno("mkdir", dir);
  // Something is there already.
  const auto type = LinkTypeAt(dir);
  if (type == FolderEntryType::Folder) return {};
  if (type == FolderEntryType::Link) {
    // A link to a folder will do. One that dangles or leads to a file ends in the EEXIST failure
    // below.
    if (followLink && TypeAt(dir) == FolderEntryType::Folder) return {};
    if (!followLink) {
      if (ops.Unlink(dir.c_str()) != 0) return FsStatus::FromErrno("unlink", dir);
      if (ops.Mkdir(dir.c_str(), 0755) != 0) return FsStatus::FromErrno("mkdir", dir);
      return {};
    }
  }
  // The look-ups above may have changed errno, so the reason is set again.
  errno = EEXIST;
  return FsStatus::FromErrno("mkdir", dir);
}

// The listing is complete before anything is deleted. A failure in a sub-folder returns before any
// file of this level is touched.
FsStatus RemoveContents(const std::string& dir) {
  FileOps& ops = CurrentFileOps();
  std::vector<FolderEntry> entries;
  if (ops.ListFolder(dir.c_str(), entries) != 0) return FsStatus::FromErrno("list", dir);
  for (const auto& e : entries) {
    if (e.type != FolderEntryType::Folder) continue;
    if (FsStatus status = RemoveTree(Join(dir, e.name)); !status) return status;
  }
  for (const auto& e : entries) {
    if (e.type == FolderEntryType::Folder) continue;
    const std::string path = Join(dir, e.name);
    if (ops.Unlink(path.c_str()) != 0) return FsStatus::FromErrno("unlink", path);
  }
  return {};
}

FsStatus RemoveTree(const std::string& path) {
  FileOps& ops = CurrentFileOps();
  const auto type = LinkTypeAt(path);
  // Nothing there counts as done, so a removal that stopped halfway can be run again.
  if (!type) return {};
  if (*type != FolderEntryType::Folder) {
    if (ops.Unlink(path.c_str()) != 0) return FsStatus::FromErrno("unlink", path);
    return {};
  }
  // Rmdir takes only an empty folder, so the contents have to go first.
  if (FsStatus status = RemoveContents(path); !status) return status;
  if (ops.Rmdir(path.c_str()) != 0) return FsStatus::FromErrno("rmdir", path);
  return {};
}

FsStatus CopyFile(const std::string& source, const std::string& target) {
  FileOps& ops = CurrentFileOps();
  // O_NOFOLLOW makes the open fail if source is a link, even one put there after the folder was
  // listed.
  const int in = ops.Open(source.c_str(), O_RDONLY | O_NOFOLLOW, 0);
  if (in < 0) return FsStatus::FromErrno("open", source);
  // O_TRUNC empties an existing target at once, so a later failure leaves it cut short.
  constexpr int kTargetFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
  int out = ops.Open(target.c_str(), kTargetFlags, 0644);
  if (out < 0 && errno == ELOOP) {
    // A link in the target tree is replaced, never written through.
    if (ops.Unlink(target.c_str()) == 0) out = ops.Open(target.c_str(), kTargetFlags, 0644);
  }
  if (out < 0) {
    // Built before in is closed, since Close may change errno.
    FsStatus status = FsStatus::FromErrno("open", target);
    ops.Close(in);
    return status;
  }
  std::vector<char> buffer(kCopyChunk);
  FsStatus status;
  while (status.ok()) {
    const ssize_t n = ops.Read(in, buffer.data(), buffer.size());
    if (n < 0) status = FsStatus::FromErrno("read", source);
    // Zero is the end of the file. A failed read leaves here too, so both descriptors are closed
    // below.
    if (n <= 0) break;
    status = WriteAll(ops, out, buffer.data(), static_cast<std::size_t>(n), target);
  }
  ops.Close(in);
  return CloseChecked(ops, out, target, std::move(status));
}

FsStatus CopyLink(const std::string& source, const std::string& target) {
  FileOps& ops = CurrentFileOps();
  // readlink cuts a long text without an error, so a completely filled buffer is taken as too
  // long. The extra byte lets a text of PATH_MAX bytes still pass.
  std::vector<char> text(PATH_MAX + 1);
  const ssize_t n = ops.Readlink(source.c_str(), text.data(), text.size());
  if (n < 0) return FsStatus::FromErrno("readlink", source);
  if (static_cast<std::size_t>(n) >= text.size())
    return FsStatus::Failed("readlink '" + source + "': link text too long", ENAMETOOLONG);
  // readlink adds no terminating null, so the length has to be given.
  const std::string linkText(text.data(), static_cast<std::size_t>(n));
  const auto existing = LinkTypeAt(target);
  if (existing == FolderEntryType::Folder) {
    // No call has failed here; errno is set by hand for FromErrno to read.
    errno = EISDIR;
    return FsStatus::FromErrno("symlink", target);
  }
  // symlink does not replace an existing name, so a file or link there is removed first.
  if (existing && ops.Unlink(target.c_str()) != 0) return FsStatus::FromErrno("unlink", target);
  if (ops.Symlink(linkText.c_str(), target.c_str()) != 0) return FsStatus::FromErrno("symlink", target);
  return {};
}

FsStatus SyncFileSystemOf(const std::string& path) {
  FileOps& ops = CurrentFileOps();
  std::string at = FullPath(path);
  while (at.size() > 1 && TypeAt(at) != FolderEntryType::Folder) at = ParentOf(at);
  // Reached with an empty path, or with a relative one that ran out of parents.
  if (at.empty()) at.push_back('/');
  const int fd = ops.Open(at.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return FsStatus::FromErrno("open", at);
  FsStatus status;
  // The descriptor only selects the file system: syncfs flushes all of it, including files deep
  // below this folder.
  if (ops.SyncFileSystem(fd) != 0) status = FsStatus::FromErrno("syncfs", at);
  ops.Close(fd);
  return status;
}

// After a failed read, bytes keeps what was read up to then, so check the status before using it.
FsStatus ReadWholeFile(const std::string& path, std::string& bytes) {
  FileOps& ops = CurrentFileOps();
  bytes.clear();
  const int fd = ops.Open(path.c_str(), O_RDONLY, 0);
  if (fd < 0) return FsStatus::FromErrno("open", path);
  char buffer[64 * 1024];
  FsStatus status;
  while (true) {
    const ssize_t n = ops.Read(fd, buffer, sizeof buffer);
    if (n < 0) status = FsStatus::FromErrno("read", path);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ops.Close(fd);
  return status;
}

std::string AsideName(const std::string& path, std::string_view tag) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
  const std::string base = path + "." + std::string(tag) + "-" + stamp;
  std::string name = base;
  // LinkTypeAt also sees a dangling link, so such a name counts as taken. Tries base, then base-1,
  // base-2 and so on; the name is not reserved.
  for (int n = 1; LinkTypeAt(name); ++n) name = base + "-" + std::to_string(n);
  return name;
}

}  // namespace orv::filetree
