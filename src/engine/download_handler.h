#pragma once
// Where the body of a web request goes. The request calls a handler on the
// main thread, one call at a time, in this order: ReceiveResponse and
// ReceiveContentLengthHeader once the final response's headers are in (after
// redirects), ReceiveData for each piece of the body, CompleteContent when the
// whole body has arrived. A transfer that ends otherwise (failure, abort,
// time-out) gets AbortContent instead of CompleteContent.
//
// Bodies of answers with an HTTP status of 400 or more never reach a handler.
// A callback must not abort or destroy its request; returning false stops it.
//
// DownloadHandler itself is the streaming kind whose callbacks a subclass
// overrides; DownloadHandlerBuffer keeps the body in memory and
// DownloadHandlerFile writes it to a file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// The status line and headers of a response.
struct WebResponseHead {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order

  // The last header of that name, compared without regard to case.
  std::optional<std::string> Header(std::string_view name) const;
  // Content-Length when it is present and a plain number.
  std::optional<std::uint64_t> ContentLength() const;
};

class DownloadHandler {
 public:
  DownloadHandler() = default;
  // The request copies each piece into this buffer (at most its size at a
  // time) and hands the buffer to ReceiveData, reusing it for every piece.
  explicit DownloadHandler(std::vector<std::uint8_t> preallocatedBuffer);
  virtual ~DownloadHandler() = default;
  DownloadHandler(const DownloadHandler&) = delete;
  DownloadHandler& operator=(const DownloadHandler&) = delete;

  // False aborts the transfer.
  virtual bool ReceiveResponse(const WebResponseHead& head);
  virtual void ReceiveContentLengthHeader(std::uint64_t contentLength);
  // `data` is the receive buffer; only its first dataLength bytes are the
  // piece. False aborts the transfer.
  virtual bool ReceiveData(std::span<const std::uint8_t> data, std::size_t dataLength);
  virtual void CompleteContent();
  virtual void AbortContent() {}
  // Received bytes over the announced length; 0 while no length is known.
  virtual float GetProgress();
  virtual std::optional<std::vector<std::uint8_t>> GetData() { return std::nullopt; }
  virtual std::string GetText() { return {}; }
  // Back-pressure: while false the request pauses the transfer (asking again
  // each frame) instead of handing over more data.
  virtual bool ReadyForData() { return true; }
  virtual void Dispose() {}

  bool isDone() const { return done_; }
  std::uint64_t contentLength() const { return content_length_; }
  std::uint64_t receivedLength() const { return received_; }

 private:
  friend class WebRequest;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t content_length_ = 0;
  std::uint64_t received_ = 0;
  bool done_ = false;
};

// Keeps the body in memory, up to maxBytes (a longer body aborts the transfer).
class DownloadHandlerBuffer : public DownloadHandler {
 public:
  static constexpr std::size_t kDefaultMaxBytes = std::size_t{256} * 1024 * 1024;
  explicit DownloadHandlerBuffer(std::size_t maxBytes = kDefaultMaxBytes) : max_bytes_(maxBytes) {}

  bool ReceiveData(std::span<const std::uint8_t> data, std::size_t dataLength) override;
  std::optional<std::vector<std::uint8_t>> GetData() override { return bytes_; }
  std::string GetText() override { return std::string(bytes_.begin(), bytes_.end()); }

  const std::vector<std::uint8_t>& data() const { return bytes_; }
  std::vector<std::uint8_t> TakeData() { return std::move(bytes_); }
  // Why the transfer was refused, empty when it was not.
  const std::string& error() const { return error_; }

 private:
  std::size_t max_bytes_;
  std::vector<std::uint8_t> bytes_;
  std::string error_;
};

// Writes the body to a file, creating its folder; an existing file is
// replaced (or appended to). With removeFileOnAbort the file is deleted when
// the transfer does not complete.
class DownloadHandlerFile : public DownloadHandler {
 public:
  explicit DownloadHandlerFile(std::string path, bool append = false);
  ~DownloadHandlerFile() override;

  bool removeFileOnAbort = false;

  bool ReceiveData(std::span<const std::uint8_t> data, std::size_t dataLength) override;
  void CompleteContent() override;
  void AbortContent() override;
  void Dispose() override { Close(); }

  const std::string& path() const { return path_; }
  // Why the file could not be opened or written, empty when it could.
  const std::string& error() const { return error_; }

 private:
  void Close();
  std::string path_;
  int fd_ = -1;
  std::string error_;
};

}  // namespace engine
