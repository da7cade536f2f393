/*
 * Carries out the file calls directly on POSIX and decides which object serves them.
 * CurrentFileOps reads one process-wide atomic pointer that starts at a default object;
 * ScopedFileOps swaps the pointer and later puts the old one back. Open, Read and Write repeat a
 * call that a signal interrupted, so their callers need no EINTR loop.
 */
#include "base/FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace orv {
namespace {

// Built on first use, so it is ready even for code that runs during static initialisation.
FileOps& DefaultOps() {
  static FileOps ops;
  return ops;
}

std::atomic<FileOps*>& Installed() {
  static std::atomic<FileOps*> ops{&DefaultOps()};
  return ops;
}

FolderEntryType TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return FolderEntryType::File;
  if (S_ISDIR(mode)) return FolderEntryType::Folder;
  if (S_ISLNK(mode)) return FolderEntryType::Link;
  return FolderEntryType::Other;
}

}  // namespace

int FileOps::Open(const char* path, int flags, mode_t mode) {
  int fd;
  do fd = ::open(path, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t FileOps::Read(int fd, void* buf, size_t count) {
  ssize_t n;
  do n = ::read(fd, buf, count);
  while (n < 0 && errno == EINTR);
  return n;
}

ssize_t FileOps::Write(int fd, const void* buf, size_t count) {
  ssize_t n;
  do n = ::write(fd, buf, count);
  while (n < 0 && errno == EINTR);
  return n;
}

int FileOps::Fsync(int fd) { return ::fsync(fd); }
// Not repeated on EINTR: Linux has released the descriptor by then, and a second close could hit
// one that another thread has just been given.
int FileOps::Close(int fd) { return ::close(fd); }
int FileOps::SyncFileSystem(int fd) { return ::syncfs(fd); }
int FileOps::Rename(const char* from, const char* to) { return ::rename(from, to); }
int FileOps::Unlink(const char* path) { return ::unlink(path); }
int FileOps::Mkdir(const char* path, mode_t mode) { return ::mkdir(path, mode); }
int FileOps::Rmdir(const char* path) { return ::rmdir(path); }
int FileOps::Symlink(const char* target, const char* linkPath) { return ::symlink(target, linkPath); }
ssize_t FileOps::Readlink(const char* path, char* buf, size_t size) { return ::readlink(path, buf, size); }
int FileOps::Stat(const char* path, struct stat* st) { return ::stat(path, st); }
int FileOps::Lstat(const char* path, struct stat* st) { return ::lstat(path, st); }

int FileOps::ListFolder(const char* path, std::vector<FolderEntry>& entries) {
  entries.clear();
  const int fd = Open(path, O_RDONLY | O_DIRECTORY, 0);
  if (fd < 0) return -1;
  // On success dir owns fd and closedir closes it; on failure fd is still ours to close.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  // readdir returns null both at the end and on an error. Only errno tells them apart, so it must
  // be 0 before each call.
  errno = 0;
  while (const dirent* d = ::readdir(dir)) {
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    FolderEntry entry{d->d_name, FolderEntryType::Other};
    switch (d->d_type) {
      case DT_REG: entry.type = FolderEntryType::File; break;
      case DT_DIR: entry.type = FolderEntryType::Folder; break;
      case DT_LNK: entry.type = FolderEntryType::Link; break;
      case DT_UNKNOWN: {
        // Some file systems do not fill in d_type; ask the entry itself.
        struct stat st {};
        if (::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) entry.type = TypeOf(st.st_mode);
        break;
      }
      default: break;
    }
    entries.push_back(std::move(entry));
    // fstatat may have set errno, which would make a normal end look like a failure.
    errno = 0;
  }
  const int saved = errno;
  ::closedir(dir);
  if (saved != 0) {
    errno = saved;
    return -1;
  }
  // Plain byte order: "a10" comes before "a2".
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return 0;
}

FileStatus WriteAll(FileOps& ops, int fd, std::string_view bytes, std::string_view path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ops.Write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) return FileStatus::FromErrno("write", path);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Acquire pairs with the release in the guard, so a thread that sees the pointer also sees the
// finished object behind it.
FileOps& CurrentFileOps() { return *Installed().load(std::memory_order_acquire); }

ScopedFileOps::ScopedFileOps(FileOps& ops) : previous_(Installed().exchange(&ops, std::memory_order_acq_rel)) {}

// Nested guards must end in reverse order. If the outer one ended first, the inner one would later
// install the outer one's object again.
ScopedFileOps::~ScopedFileOps() { Installed().store(previous_, std::memory_order_release); }

}  // namespace orv
