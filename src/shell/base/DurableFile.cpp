/*
 * Replaces a file so that a crash leaves either the old content or the new, never a mix.
 * WriteFileDurably writes and syncs a temporary, renames it over the target, then syncs the folder
 * so that the rename itself lasts.
 */
#include "shell/base/DurableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>

namespace orv {
namespace {

std::error_code LastError() { return {errno, std::generic_category()}; }

// The temporary sits beside the target because rename cannot cross file systems.
std::string TempNameFor(const std::string& path) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000007ULL);
}

std::error_code WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

std::error_code SyncFolder(const std::string& folder) {
  // The parent path of a bare file name is empty and stands for the current folder.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  std::error_code ec;
  if (::fsync(fd) != 0) ec = LastError();
  ::close(fd);
  return ec;
}

std::error_code WriteFileDurably(const std::string& path, std::string_view bytes) {
  const std::string temp = TempNameFor(path);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return LastError();
  std::error_code ec = WriteAll(fd, bytes);
  if (!ec && ::fsync(fd) != 0) ec = LastError();
  if (::close(fd) != 0 && !ec) ec = LastError();
  if (!ec && ::rename(temp.c_str(), path.c_str()) != 0) ec = LastError();
  if (ec) {
    ::unlink(temp.c_str());
    return ec;
  }
  // An error from here means the new content is in place but may not survive a power cut.
  return SyncFolder(std::filesystem::path(path).parent_path().string());
}

}  // namespace orv
