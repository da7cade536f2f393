/*
 * Holds a write lock on a file in the data folder for as long as the object keeps its descriptor
 * open. Take tries once and stores the descriptor only on success; otherwise it closes it and
 * explains why.
 */
#include "data_folder_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvplayer {
namespace {

struct flock WholeFile(short type) {
  // A length of 0 reaches to the end of the file however large it is, so an empty file can be
  // locked too.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

}  // namespace

DataFolderLock::~DataFolderLock() {
  // Closing releases the lock. POSIX also drops it when this process closes any other descriptor
  // of the same file.
  if (fd_ >= 0) ::close(fd_);
}

bool DataFolderLock::Take(const std::string& dataFolder, std::string& error) {
  const std::string path = dataFolder + "/" + kFileName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = "cannot lock the data folder [" + dataFolder + "]: " + std::strerror(errno);
    return false;
  }
  struct flock lock = WholeFile(F_WRLCK);
  if (::fcntl(fd, F_SETLK, &lock) == 0) {
    fd_ = fd;
    return true;
  }
  // Saved because the later calls may overwrite errno.
  const int why = errno;
  if (why == EACCES || why == EAGAIN) {
    // The holder may let go between the two calls; then no process is named.
    struct flock holder = WholeFile(F_WRLCK);
    const bool known = ::fcntl(fd, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK;
    error = "the data folder [" + dataFolder + "] is in use by " +
            (known ? "process " + std::to_string(holder.l_pid) : std::string("another process"));
  } else {
    error = "cannot lock the data folder [" + dataFolder + "]: " + std::strerror(why);
  }
  ::close(fd);
  return false;
}

}  // namespace orvplayer
