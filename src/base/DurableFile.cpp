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

std::error_code LastError() { return {errno, std::generic_category()}; }

std::string TempNameFor(const std::string& path) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return path + std::string(kTempInfix) + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000007ULL);
}

std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

std::error_code WriteAll(FileOps& ops, int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ops.Write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) return LastError();
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

std::error_code SyncFolder(const std::string& folder) {
  FileOps& ops = CurrentFileOps();
  const int fd = ops.Open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return LastError();
  std::error_code ec;
  if (ops.Fsync(fd) != 0) ec = LastError();
  ops.Close(fd);
  return ec;
}

std::error_code SyncFileSystemOf(const std::string& folder) {
  FileOps& ops = CurrentFileOps();
  const int fd = ops.Open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return LastError();
  std::error_code ec;
  if (ops.SyncFileSystem(fd) != 0) ec = LastError();
  ops.Close(fd);
  return ec;
}

std::error_code WriteFileDurably(const std::string& path, std::string_view bytes, mode_t mode) {
  FileOps& ops = CurrentFileOps();
  const std::string temp = TempNameFor(path);
  const int fd = ops.Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
  if (fd < 0) return LastError();
  std::error_code ec = WriteAll(ops, fd, bytes);
  if (!ec && ops.Fsync(fd) != 0) ec = LastError();
  if (ops.Close(fd) != 0 && !ec) ec = LastError();
  if (!ec && ops.Rename(temp.c_str(), path.c_str()) != 0) ec = LastError();
  if (ec) {
    ops.Unlink(temp.c_str());
    return ec;
  }
  return SyncFolder(FolderOf(path));
}

std::error_code RemoveLeftoverTemporaries(const std::string& path) {
  FileOps& ops = CurrentFileOps();
  const std::string folder = FolderOf(path);
  const std::string prefix = std::filesystem::path(path).filename().string() + std::string(kTempInfix);
  std::vector<FolderEntry> entries;
  if (ops.ListFolder(folder.empty() ? "." : folder.c_str(), entries) != 0) {
    return errno == ENOENT ? std::error_code{} : LastError();
  }
  std::error_code first;
  bool removed = false;
  for (const auto& entry : entries) {
    if (entry.type != FolderEntryType::File || entry.name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string leftover = (folder.empty() ? "" : folder + "/") + entry.name;
    if (ops.Unlink(leftover.c_str()) != 0) {
      if (!first) first = LastError();
    } else {
      removed = true;
    }
  }
  if (removed && !first) first = SyncFolder(folder);
  return first;
}

}  // namespace orv
