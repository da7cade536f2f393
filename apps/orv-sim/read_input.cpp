/*
 * Loads a whole file or standard input into a string under a byte limit. The open descriptor is
 * examined first, so a folder or an oversized regular file is refused before any read; a loop then
 * reads until end of input, an error or the limit. Failures after the open only clear ok, so
 * control still reaches the close at the end.
 */
#include "read_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orvsim {

namespace {

std::string TooLarge(const std::string& size, std::size_t maxBytes) {
  return size + "; the limit is " + std::to_string(maxBytes) + " bytes";
}

}  // namespace

bool ReadInput(const std::string& file, std::size_t maxBytes, std::string& text, std::string& error) {
  const bool standardInput = file == "-";
  const int fd = standardInput ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    error = std::string("cannot read: ") + std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    error = "is a folder, not a file";
    ok = false;
  } else if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) > maxBytes) {
    error = TooLarge(std::to_string(st.st_size) + " bytes", maxBytes);
    ok = false;
  }
  text.clear();
  // Streams and devices report no size: read one byte past the limit at most.
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before any data came, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::string("cannot read: ") + std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Needed for regular files too: one may have grown since fstat.
    if (text.size() > maxBytes) {
      error = TooLarge("more than " + std::to_string(maxBytes) + " bytes", maxBytes);
      text.clear();
      ok = false;
    }
  }
  // Standard input was not opened here, so it stays open.
  if (!standardInput) ::close(fd);
  return ok;
}

}  // namespace orvsim
