#include "base/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace orv {
namespace {

constexpr std::string_view kTempInfix = ".tmp-";

std::string TempNameFor(const std::string& path) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return path + std::string(kTempInfix) + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000007ULL);
}

std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

FileStatus Refused(const std::string& path, const char* why, int code) {
  return FileStatus::Failed("write '" + path + "': " + why, code);
}

// The path to write: path itself, or the file a link at path leads to.
FileStatus Destination(FileOps& ops, const std::string& path, std::string& destination) {
  destination = path;
  struct stat st {};
  if (ops.Lstat(path.c_str(), &st) != 0) return errno == ENOENT ? FileStatus() : FileStatus::FromErrno("lstat", path);
  if (S_ISREG(st.st_mode)) return {};
  if (!S_ISLNK(st.st_mode)) return Refused(path, "the target exists and is not a regular file", EINVAL);
  if (ops.Stat(path.c_str(), &st) != 0) {
    return errno == ENOENT ? Refused(path, "the target is a link that leads to no file", ENOENT)
                           : FileStatus::FromErrno("stat", path);
  }
  if (!S_ISREG(st.st_mode)) return Refused(path, "the target exists and is not a regular file", EINVAL);
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return FileStatus::FromErrno("realpath", path);
  destination = resolved;
  std::free(resolved);
  return {};
}

FileStatus SyncOf(const std::string& folder, const char* call, int (FileOps::*sync)(int)) {
  FileOps& ops = CurrentFileOps();
  const std::string name = folder.empty() ? "." : folder;
  const int fd = ops.Open(name.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return FileStatus::FromErrno("open", name);
  FileStatus status;
  if ((ops.*sync)(fd) != 0) status = FileStatus::FromErrno(call, name);
  ops.Close(fd);
  return status;
}

}  // namespace

FileStatus SyncFolder(const std::string& folder) { return SyncOf(folder, "fsync", &FileOps::Fsync); }

FileStatus SyncFileSystemOf(const std::string& folder) { return SyncOf(folder, "syncfs", &FileOps::SyncFileSystem); }

FileStatus WriteFileDurably(const std::string& target, std::string_view bytes, mode_t mode) {
  FileOps& ops = CurrentFileOps();
  std::string path;
  if (FileStatus status = Destination(ops, target, path); status.failed()) return status;
  const std::string temp = TempNameFor(path);
  const int fd = ops.Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
  if (fd < 0) return FileStatus::FromErrno("open", temp);
  FileStatus status = WriteAll(ops, fd, bytes, temp);
  if (status.ok() && ops.Fsync(fd) != 0) status = FileStatus::FromErrno("fsync", temp);
  if (ops.Close(fd) != 0 && status.ok()) status = FileStatus::FromErrno("close", temp);
  if (status.ok() && ops.Rename(temp.c_str(), path.c_str()) != 0) status = FileStatus::FromErrno("rename", temp);
  if (status.failed()) {
    ops.Unlink(temp.c_str());
    return status;
  }
  return SyncFolder(FolderOf(path));
}

FileStatus RemoveLeftoverTemporaries(const std::string& path) {
  FileOps& ops = CurrentFileOps();
  const std::string folder = FolderOf(path);
  const std::string prefix = std::filesystem::path(path).filename().string() + std::string(kTempInfix);
  std::vector<FolderEntry> entries;
  if (ops.ListFolder(folder.empty() ? "." : folder.c_str(), entries) != 0) {
    return errno == ENOENT ? FileStatus() : FileStatus::FromErrno("list", folder);
  }
  FileStatus first;
  bool removed = false;
  for (const auto& entry : entries) {
    if (entry.type != FolderEntryType::File || entry.name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string leftover = (folder.empty() ? "" : folder + "/") + entry.name;
    if (ops.Unlink(leftover.c_str()) != 0) {
      if (first.ok()) first = FileStatus::FromErrno("unlink", leftover);
    } else {
      removed = true;
    }
  }
  if (removed && first.ok()) first = SyncFolder(folder);
  return first;
}

}  // namespace orv
