/*
 * Replaces a file by writing a temporary one beside it and renaming it into place, and removes
 * temporaries that an interrupted run left. WriteFileDurably settles the real path, then creates,
 * writes, syncs, closes and renames, and last syncs the folder; the first error ends the work and
 * is the one returned. Naming and cleanup share one infix, so a change to how names are built must
 * be made on both sides.
 */
#include "base/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include "base/FileOps.h"

namespace orv {
namespace {

constexpr std::string_view kTempInfix = ".tmp-";

// Must run right after the failing call, before another call can change errno.
std::error_code LastError() { return {errno, std::generic_category()}; }

// For "/data/a.json" the result looks like "/data/a.json.tmp-4711-52": the same folder, the
// process id, then a random number. The generator is per thread, so it needs no lock.
std::string TempNameFor(const std::string& path) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return path + std::string(kTempInfix) + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000007ULL);
}

std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

class DurableWriteCategoryImpl : public std::error_category {
 public:
  const char* name() const noexcept override { return "orv.durable-write"; }
  std::string message(int code) const override {
    switch (static_cast<DurableWriteError>(code)) {
      case DurableWriteError::NotARegularFile: return "the target exists and is not a regular file";
      case DurableWriteError::LinkToNothing: return "the target is a link that leads to no file";
    }
    return "durable write error " + std::to_string(code);
  }
};

// The path to write: path itself, or the file a link at path leads to.
std::error_code Destination(FileOps& ops, const std::string& path, std::string& destination) {
  destination = path;
  struct stat st {};
  // ENOENT means nothing is there yet, which is fine: destination stays path.
  if (ops.Lstat(path.c_str(), &st) != 0) return errno == ENOENT ? std::error_code{} : LastError();
  if (S_ISREG(st.st_mode)) return {};
  if (!S_ISLNK(st.st_mode)) return DurableWriteError::NotARegularFile;
  if (ops.Stat(path.c_str(), &st) != 0) return errno == ENOENT ? DurableWriteError::LinkToNothing : LastError();
  if (!S_ISREG(st.st_mode)) return DurableWriteError::NotARegularFile;
  // Without the real path the rename would replace the link itself, and the temporary file would
  // lie in the link's folder.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return LastError();
  destination = resolved;
  std::free(resolved);
  return {};
}

std::error_code WriteAll(FileOps& ops, int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ops.Write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) return LastError();
    // A write may be short: if 4 of 10 bytes go out, the next call starts at offset 4 with 6 left.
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
  // Taken before Close, which may change errno.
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

const std::error_category& DurableWriteCategory() {
  // Error categories compare by address, so there must be one instance.
  static const DurableWriteCategoryImpl category;
  return category;
}

std::error_code make_error_code(DurableWriteError error) { return {static_cast<int>(error), DurableWriteCategory()}; }

std::error_code WriteFileDurably(const std::string& target, std::string_view bytes) {
  FileOps& ops = CurrentFileOps();
  std::string path;
  if (std::error_code ec = Destination(ops, target, path)) return ec;
  const std::string temp = TempNameFor(path);
  // O_EXCL turns a name that already exists into an error instead of writing into another writer's
  // file.
  const int fd = ops.Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return LastError();
  std::error_code ec = WriteAll(ops, fd, bytes);
  if (!ec && ops.Fsync(fd) != 0) ec = LastError();
  // Runs even after an error so that the descriptor is released; its own error counts if none came
  // before.
  if (ops.Close(fd) != 0 && !ec) ec = LastError();
  if (!ec && ops.Rename(temp.c_str(), path.c_str()) != 0) ec = LastError();
  if (ec) {
    ops.Unlink(temp.c_str());
    return ec;
  }
  // The target already holds the new bytes here, so an error means that the rename may not survive
  // a power cut.
  return SyncFolder(FolderOf(path));
}

std::error_code RemoveLeftoverTemporaries(const std::string& path) {
  FileOps& ops = CurrentFileOps();
  const std::string folder = FolderOf(path);
  // For "a.json" the prefix is "a.json.tmp-", so the target itself does not match.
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
      // A failed unlink does not stop the loop; the first error is kept for the caller.
      if (!first) first = LastError();
    } else {
      removed = true;
    }
  }
  if (removed && !first) first = SyncFolder(folder);
  return first;
}

}  // namespace orv
