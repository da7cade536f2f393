#include "base/DurableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <vector>

#include "base/FileOps.h"

namespace orv {
namespace {

constexpr std::string_view kTempInfix = ".tmp-";

std::string TempNameFor(const std::string& path) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return path + std::string(kTempInfix) + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000007ULL);
}

std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

}  // namespace

FileStatus SyncFolder(const std::string& folder) {
  FileOps& ops = CurrentFileOps();
  const std::string name = folder.empty() ? "." : folder;
  const int fd = ops.Open(name.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return FileStatus::FromErrno("open", name);
  FileStatus status;
  if (ops.Fsync(fd) != 0) status = FileStatus::FromErrno("fsync", name);
  ops.Close(fd);
  return status;
}

FileStatus SyncFileSystemOf(const std::string& folder) {
  FileOps& ops = CurrentFileOps();
  const std::string name = folder.empty() ? "." : folder;
  const int fd = ops.Open(name.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return FileStatus::FromErrno("open", name);
  FileStatus status;
  if (ops.SyncFileSystem(fd) != 0) status = FileStatus::FromErrno("syncfs", name);
  ops.Close(fd);
  return status;
}

FileStatus WriteFileDurably(const std::string& path, std::string_view bytes) {
  FileOps& ops = CurrentFileOps();
  const std::string temp = TempNameFor(path);
  const int fd = ops.Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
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
