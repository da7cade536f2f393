#pragma once
// HTTP(S) requests on libcurl's multi interface, driven by the frame loop:
// the player moves every running transfer along once per frame (without
// blocking) and calls download handlers on the main thread.
//
//   auto request = engine::WebRequest::Get(url);   // body in memory
//   request->SetTimeout(30);
//   co_await engine::SendAsync(request, progress, token);   // throws on failure
//   std::string text = request->downloadHandler()->GetText();
//
// A failure names its cause in error(): "HTTP 404", "Timeout was reached after
// 30 s", or curl's own text; ErrorText() adds the method and URL. Redirects
// are followed (at most 10, http and https only). HTTPS verifies the peer and
// its name; SetCaFile replaces the system's certificate authorities.
//
// Main thread only. A request that is destroyed while it runs is aborted.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/async.h"
#include "engine/download_handler.h"

namespace engine {

enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

std::string_view WebRequestResultName(WebRequestResult result);

class WebRequest : public std::enable_shared_from_this<WebRequest> {
 public:
  static constexpr int kMaxRedirects = 10;

  // A GET whose body is kept in memory (DownloadHandlerBuffer).
  static std::shared_ptr<WebRequest> Get(std::string url);
  // A request with the caller's handler (none: the body is dropped).
  static std::shared_ptr<WebRequest> Create(std::string url, std::string method = "GET",
                                            std::shared_ptr<DownloadHandler> handler = nullptr);

  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Settings; they take effect at Send.
  const std::string& url() const { return url_; }
  void SetUrl(std::string url) { url_ = std::move(url); }
  const std::string& method() const { return method_; }
  void SetMethod(std::string method) { method_ = std::move(method); }
  // Whole-transfer time-out in seconds; 0 for none.
  int timeout() const { return timeout_; }
  void SetTimeout(int seconds) { timeout_ = seconds < 0 ? 0 : seconds; }
  const std::shared_ptr<DownloadHandler>& downloadHandler() const { return handler_; }
  void SetDownloadHandler(std::shared_ptr<DownloadHandler> handler) { handler_ = std::move(handler); }
  void SetRequestHeader(std::string name, std::string value);
  std::optional<std::string> GetRequestHeader(std::string_view name) const;
  // PEM file of the certificate authorities to trust; empty: the system's.
  const std::string& caFile() const { return ca_file_; }
  void SetCaFile(std::string path) { ca_file_ = std::move(path); }

  // Starts the transfer. False when it was sent before or could not start
  // (then it is done, with the error set).
  bool Send();
  // Ends a running transfer as a ConnectionError "Request aborted".
  void Abort();

  bool isSent() const { return sent_; }
  bool isDone() const { return done_; }
  bool isAborted() const { return aborted_; }
  WebRequestResult result() const { return result_; }
  // The cause of a failure; empty while running and after success.
  const std::string& error() const { return error_; }
  // "GET <url>: <cause>".
  std::string ErrorText() const;
  long responseCode() const { return head_.status; }
  // A header of the final response, compared without regard to case.
  std::optional<std::string> GetResponseHeader(std::string_view name) const { return head_.Header(name); }
  const WebResponseHead& responseHead() const { return head_; }
  std::uint64_t downloadedBytes() const;
  // The handler's progress while running (0 to 1 when the length is known), 1 after success.
  float downloadProgress() const;

  // Transfers running in this process.
  static std::size_t ActiveCount();
  // Waits up to maxMilliseconds for network activity of a running transfer;
  // returns at once when none runs. For loops that would otherwise spin.
  static void WaitForNetwork(int maxMilliseconds);
  // Aborts every running transfer (engine reset).
  static void AbortAll();

  struct Transfer;  // the curl side, internal

 private:
  WebRequest(std::string url, std::string method, std::shared_ptr<DownloadHandler> handler);
  friend struct Transfer;
  void Finish(WebRequestResult result, std::string error);

  std::string url_;
  std::string method_;
  int timeout_ = 0;
  std::shared_ptr<DownloadHandler> handler_;
  std::vector<std::pair<std::string, std::string>> request_headers_;
  std::string ca_file_;
  std::unique_ptr<Transfer> transfer_;
  WebResponseHead head_;
  WebRequestResult result_ = WebRequestResult::InProgress;
  std::string error_;
  bool sent_ = false;
  bool done_ = false;
  bool aborted_ = false;
};

// The failure of an awaited request; what() is the request's ErrorText().
class WebRequestError : public std::runtime_error {
 public:
  WebRequestError(std::string text, WebRequestResult result) : std::runtime_error(std::move(text)), result_(result) {}
  WebRequestResult result() const { return result_; }

 private:
  WebRequestResult result_;
};

// Sends the request (unless it was sent) and waits until it is done. While it
// runs, progress gets downloadProgress() once per frame. The token aborts it:
// the wait ends with OperationCanceledError. A failure ends it with
// WebRequestError.
class WebRequestAwaiter final : public detail::FrameWaiter {
 public:
  WebRequestAwaiter(std::shared_ptr<WebRequest> request, std::function<void(float)> progress, std::stop_token token);
  bool await_ready();
  void await_suspend(std::coroutine_handle<> h) { Arm(h); }
  void await_resume();
  bool Poll() override;

 private:
  std::shared_ptr<WebRequest> request_;
  std::function<void(float)> progress_;
  std::stop_token token_;
  bool cancelled_ = false;
};

inline WebRequestAwaiter SendAsync(std::shared_ptr<WebRequest> request, std::function<void(float)> progress = {},
                                   std::stop_token token = {}) {
  return WebRequestAwaiter(std::move(request), std::move(progress), std::move(token));
}

namespace detail {
// Called by the player once per frame, before the async pass.
void PumpWebRequests();
}  // namespace detail

}  // namespace engine
