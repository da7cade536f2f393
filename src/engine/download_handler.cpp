/*
 * Looks up response headers and stores the body of a download in memory or in a file. The base
 * handler accepts everything and keeps nothing, so a subclass overrides only the callbacks it
 * needs. The buffer and file handlers refuse a piece by returning false, with the reason left in
 * their error text. The file handler holds its descriptor from construction until the first of
 * completion, abort, disposal or destruction.
 */
#include "engine/download_handler.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace engine {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

std::optional<std::string> WebResponseHead::Header(std::string_view name) const {
  // Searched from the back so that the last of several equal names wins.
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) {
    if (EqualsIgnoringCase(it->first, name)) return it->second;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> WebResponseHead::ContentLength() const {
  auto text = Header("Content-Length");
  if (!text || text->empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The whole text must be digits that fit 64 bits: "12" gives 12, while "12a", "-1" and an
  // overflowing number give no length.
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

DownloadHandler::DownloadHandler(std::vector<std::uint8_t> preallocatedBuffer)
    : buffer_(std::move(preallocatedBuffer)) {}

bool DownloadHandler::ReceiveResponse(const WebResponseHead&) { return true; }

void DownloadHandler::ReceiveContentLengthHeader(std::uint64_t) {}

bool DownloadHandler::ReceiveData(std::span<const std::uint8_t>, std::size_t) { return true; }

void DownloadHandler::CompleteContent() {}

float DownloadHandler::GetProgress() {
  if (content_length_ == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(received_) / static_cast<double>(content_length_));
}

bool DownloadHandlerBuffer::ReceiveData(std::span<const std::uint8_t> data, std::size_t dataLength) {
  dataLength = std::min(dataLength, data.size());
  // Checked before anything is copied, so a refused piece is never stored in part. With a limit of
  // 10 and 8 bytes held, a piece of 2 fits and a piece of 3 is refused.
  if (bytes_.size() + dataLength > max_bytes_) {
    error_ = "body larger than " + std::to_string(max_bytes_) + " bytes";
    return false;
  }
  bytes_.insert(bytes_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(dataLength));
  return true;
}

DownloadHandlerFile::DownloadHandlerFile(std::string path, bool append) : path_(std::move(path)) {
  std::error_code ec;
  const auto folder = std::filesystem::path(path_).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  if (ec) {
    error_ = ec.message();
    return;
  }
  // An existing file is emptied here, before any body arrives, unless appending. On failure fd_
  // stays negative, which makes ReceiveData refuse every piece.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
  if (fd_ < 0) error_ = std::strerror(errno);
}

DownloadHandlerFile::~DownloadHandlerFile() { Close(); }

bool DownloadHandlerFile::ReceiveData(std::span<const std::uint8_t> data, std::size_t dataLength) {
  if (fd_ < 0) return false;
  dataLength = std::min(dataLength, data.size());
  std::size_t done = 0;
  // write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on from
  // the first unwritten byte.
  while (done < dataLength) {
    const ssize_t n = ::write(fd_, data.data() + done, dataLength - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void DownloadHandlerFile::CompleteContent() { Close(); }

void DownloadHandlerFile::AbortContent() {
  Close();
  if (removeFileOnAbort) ::unlink(path_.c_str());
}

void DownloadHandlerFile::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  // Marks the descriptor as gone, so a later Close does nothing instead of closing a number the
  // system may have reused.
  fd_ = -1;
}

}  // namespace engine
