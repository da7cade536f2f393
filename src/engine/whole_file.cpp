/*
 * Reads a file in chunks of 64 KiB into a string or a byte vector, up to a limit. Both overloads
 * share one template; the descriptor is closed on each path after a successful open.
 */
#include "engine/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace engine {
namespace {

template <class Bytes>
FileStatus ReadInto(const std::string& path, Bytes& bytes, std::size_t limit) {
  bytes.clear();
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return FileStatus::FromErrno("open", path);
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    if (static_cast<std::uintmax_t>(st.st_size) > limit) {
      ::close(fd);
      return FileStatus::FromCode("read", path, EFBIG);
    }
    // The size only saves reallocations. Files that report 0, such as those in /proc, are still
    // read to their end.
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  }
  FileStatus status;
  char chunk[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = FileStatus::FromErrno("read", path);
      break;
    }
    if (n == 0) break;
    // The size seen at open does not bound a file that grows while we read.
    if (static_cast<std::size_t>(n) > limit - bytes.size()) {
      // With a limit of 100 and 90 bytes held, 10 more pass and 11 fail. Held bytes never exceed
      // the limit, so the subtraction cannot wrap.
      status = FileStatus::FromCode("read", path, EFBIG);
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  if (status.failed()) bytes.clear();
  return status;
}

}  // namespace

FileStatus ReadWholeFile(const std::string& path, std::string& bytes, std::size_t limit) {
  return ReadInto(path, bytes, limit);
}

FileStatus ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t limit) {
  return ReadInto(path, bytes, limit);
}

}  // namespace engine
