#pragma once
// The file-system calls under the durable writes and the folder journal, behind
// one replaceable object. The default is plain POSIX; tests install their own
// to fail the Nth write, rename or fsync, or to stop the process at a chosen
// call, the way a VFS lets storage code be tested against I/O errors.
//
// Every member keeps POSIX conventions: -1 (a negative count) with errno set on
// failure, so code written against the real calls reads the same.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/file_status.h"

namespace orv {

// Our file work reports every failure in the engine's one result type.
using FileStatus = engine::FileStatus;

enum class FolderEntryType { File, Folder, Link, Other };

struct FolderEntry {
  std::string name;
  FolderEntryType type = FolderEntryType::Other;
};

class FileOps {
 public:
  virtual ~FileOps() = default;

  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Read(int fd, void* buf, size_t count);
  virtual ssize_t Write(int fd, const void* buf, size_t count);
  virtual int Fsync(int fd);
  virtual int Close(int fd);
  // syncfs(): flushes every file of the file system that fd lies on.
  virtual int SyncFileSystem(int fd);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);
  virtual int Mkdir(const char* path, mode_t mode);
  virtual int Rmdir(const char* path);
  virtual int Symlink(const char* target, const char* linkPath);
  virtual ssize_t Readlink(const char* path, char* buf, size_t size);
  virtual int Stat(const char* path, struct stat* st);
  virtual int Lstat(const char* path, struct stat* st);
  // The entries of a folder without "." and "..", sorted by name so that a
  // walk over a tree makes the same calls in the same order every time.
  virtual int ListFolder(const char* path, std::vector<FolderEntry>& entries);
};

// The object every file operation of ours goes through.
FileOps& CurrentFileOps();

// Writes all of bytes to fd, however many calls it takes; a failure names
// the write and the path.
FileStatus WriteAll(FileOps& ops, int fd, std::string_view bytes, std::string_view path);

// Installs ops for its lifetime and puts the previous ones back afterwards.
// ops must outlive the guard; install from one thread while no file work runs.
class ScopedFileOps {
 public:
  explicit ScopedFileOps(FileOps& ops);
  ~ScopedFileOps();
  ScopedFileOps(const ScopedFileOps&) = delete;
  ScopedFileOps& operator=(const ScopedFileOps&) = delete;

 private:
  FileOps* previous_;
};

}  // namespace orv
