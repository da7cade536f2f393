/*
 * Runs HTTP requests on one shared curl multi handle. Send configures an easy handle and registers
 * its Transfer with the driver; PumpWebRequests then lets curl work, and curl calls OnHeader and
 * OnBody, which fill the response head and feed the download handler. Finished transfers go
 * through Complete, which turns curl's code and the HTTP status into a result, and on to Finish,
 * which frees the curl side and notifies the handler. Abort takes the same way out through Finish.
 * The awaiter at the end wraps this cycle for coroutines.
 */
#include "engine/web_request.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "engine/main_thread_queue.h"

namespace engine {

// State of one running transfer, owned by the request's transfer_. curl keeps raw pointers to this
// object and to its errors buffer, so it must stay at one address until the easy handle is cleaned
// up.
struct WebRequest::Transfer {
  WebRequest* owner = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char errors[CURL_ERROR_SIZE] = {};
  WebResponseHead head;        // of the response whose headers are coming in
  bool head_complete = false;  // its blank line arrived
  bool response_delivered = false;
  bool paused = false;
  std::string refused;  // why our side stopped the transfer

  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  bool DeliverResponse();
  bool Deliver(const std::uint8_t* data, std::size_t length);
  // Ends the request with what curl reported.
  static void Complete(Transfer* t, CURLcode code);
};

namespace {

constexpr std::size_t kMaxResponseHeaders = 512;

struct Driver {
  CURLM* multi = nullptr;
  // Does not own the transfers. Finish erases the entry before it destroys the Transfer, so the
  // pointers stay valid while they are listed.
  std::unordered_map<CURL*, WebRequest::Transfer*> running;

  Driver() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
    // Work posted for the main thread (a worker's result) ends a WaitForNetwork.
    MainThreadQueue::SetPostListener(+[] { curl_multi_wakeup(Multi()); });
  }
  // Static, because the post listener is a lambda without captures and cannot hold the handle
  // itself.
  static CURLM* Multi();
};

Driver& driver() {
  static Driver* d = new Driver;  // never destroyed: requests may be freed during exit
  return *d;
}

CURLM* Driver::Multi() { return driver().multi; }

// Strips line ends at the back as well, since curl passes header lines with their CR LF. It
// returns a copy because the bytes belong to curl and last only for the callback.
std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return std::string(s);
}

}  // namespace

std::string_view WebRequestResultName(WebRequestResult result) {
  switch (result) {
    case WebRequestResult::InProgress: return "InProgress";
    case WebRequestResult::Success: return "Success";
    case WebRequestResult::ConnectionError: return "ConnectionError";
    case WebRequestResult::ProtocolError: return "ProtocolError";
    case WebRequestResult::DataProcessingError: return "DataProcessingError";
  }
  return "Unknown";
}

size_t WebRequest::Transfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // Each response of a redirect chain starts over.
    t->head = WebResponseHead{};
    t->head_complete = false;
    // "HTTP/1.1 404 Not Found" leaves "404 Not Found" after the first space, and strtol stops
    // after 404. The copy into a string adds the terminator that strtol needs and curl's data
    // lacks.
    const auto space = line.find(' ');
    if (space != std::string_view::npos)
      t->head.status = std::strtol(std::string(line.substr(space + 1)).c_str(), nullptr, 10);
  } else if (line == "\r\n" || line == "\n") {
    t->head_complete = true;
  } else {
    const auto colon = line.find(':');
    if (colon != std::string_view::npos)
      t->head.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  return size * count;
}

// Runs at the first body byte, or from Complete when there was no body, so the heads of followed
// redirects do not reach the handler. False stops the transfer; refused stays empty for a status
// of 400 or more, which lets Complete tell an HTTP error from a refusal.
bool WebRequest::Transfer::DeliverResponse() {
  response_delivered = true;
  owner->head_ = head;
  if (head.status >= 400) return false;
  DownloadHandler* handler = owner->handler_.get();
  if (!handler) return true;
  if (!handler->ReceiveResponse(head)) {
    refused = "the download handler refused the response";
    return false;
  }
  if (auto length = head.ContentLength()) {
    handler->content_length_ = *length;
    handler->ReceiveContentLengthHeader(*length);
  }
  return true;
}

// Without a buffer of its own, the handler sees curl's bytes directly. Otherwise they are copied
// through its buffer in pieces: 10000 bytes with a 4096-byte buffer make calls of 4096, 4096 and
// 1808. The handler gets the whole buffer each time, so only the length argument tells how much of
// it is fresh.
bool WebRequest::Transfer::Deliver(const std::uint8_t* data, std::size_t length) {
  DownloadHandler* handler = owner->handler_.get();
  if (!handler) return true;
  if (handler->buffer_.empty()) {
    if (!handler->ReceiveData({data, length}, length)) return false;
    handler->received_ += length;
    return true;
  }
  std::vector<std::uint8_t>& buffer = handler->buffer_;
  while (length > 0) {
    const std::size_t piece = std::min(length, buffer.size());
    std::memcpy(buffer.data(), data, piece);
    if (!handler->ReceiveData(buffer, piece)) return false;
    handler->received_ += piece;
    data += piece;
    length -= piece;
  }
  return true;
}

size_t WebRequest::Transfer::OnBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const std::size_t length = size * count;
  // A return value other than length makes curl end the transfer with CURLE_WRITE_ERROR. A 404
  // with a body takes this path, and Complete reports it as "HTTP 404".
  if (!t->response_delivered && !t->DeliverResponse()) return 0;
  DownloadHandler* handler = t->owner->handler_.get();
  if (handler && !handler->ReadyForData()) {
    t->paused = true;
    return CURL_WRITEFUNC_PAUSE;  // curl hands the same bytes again after the pause
  }
  if (!t->Deliver(reinterpret_cast<const std::uint8_t*>(data), length)) {
    auto* buffer = dynamic_cast<DownloadHandlerBuffer*>(handler);
    t->refused = buffer && !buffer->error().empty() ? buffer->error() : "the download handler refused the data";
    return 0;
  }
  return length;
}

// The order of the branches matters. A refusal by the handler also shows up as a write error, so
// refused is checked before the status, and the status before the generic curl errors.
void WebRequest::Transfer::Complete(Transfer* t, CURLcode code) {
  WebRequest* request = t->owner;
  long status = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  // Falls back on curl's own status when no status line was parsed.
  if (!t->response_delivered && t->head.status == 0) t->head.status = status;
  if (!t->response_delivered) request->head_ = t->head;
  // Reached without a delivered response when the body was empty; the handler still has to see the
  // head, and may still refuse it.
  if (code == CURLE_OK && !t->response_delivered && !t->DeliverResponse() && status < 400) {
    request->Finish(WebRequestResult::DataProcessingError, t->refused);
  } else if (!t->refused.empty()) {
    request->Finish(WebRequestResult::DataProcessingError, t->refused);
  } else if (status >= 400 && (code == CURLE_OK || code == CURLE_WRITE_ERROR)) {
    request->Finish(WebRequestResult::ProtocolError, fmt::format("HTTP {}", status));
  } else if (code == CURLE_OK) {
    request->Finish(WebRequestResult::Success, {});
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    request->Finish(WebRequestResult::ConnectionError,
                    fmt::format("Timeout was reached after {} s", request->timeout()));
  } else {
    std::string text = curl_easy_strerror(code);
    // The buffer holds curl's more specific message, if it wrote one. It is copied into text here
    // because Finish destroys the Transfer.
    if (t->errors[0] != '\0') text += fmt::format(" ({})", t->errors);
    request->Finish(WebRequestResult::ConnectionError, std::move(text));
  }
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
  return Create(std::move(url), "GET", std::make_shared<DownloadHandlerBuffer>());
}

std::shared_ptr<WebRequest> WebRequest::Create(std::string url, std::string method,
                                               std::shared_ptr<DownloadHandler> handler) {
  // The constructor is private, so make_shared could not call it.
  return std::shared_ptr<WebRequest>(new WebRequest(std::move(url), std::move(method), std::move(handler)));
}

WebRequest::WebRequest(std::string url, std::string method, std::shared_ptr<DownloadHandler> handler)
    : url_(std::move(url)), method_(std::move(method)), handler_(std::move(handler)) {}

WebRequest::~WebRequest() {
  if (transfer_) Abort();
}

void WebRequest::SetRequestHeader(std::string name, std::string value) {
  for (auto& [n, v] : request_headers_) {
    if (n == name) {
      v = std::move(value);
      return;
    }
  }
  request_headers_.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string> WebRequest::GetRequestHeader(std::string_view name) const {
  for (const auto& [n, v] : request_headers_) {
    if (n == name) return v;
  }
  return std::nullopt;
}

bool WebRequest::Send() {
  // A request is good for one Send; sent_ is not reset, even after a failure.
  if (sent_) return false;
  sent_ = true;
  auto& d = driver();
  auto t = std::make_unique<Transfer>();
  t->owner = this;
  t->easy = curl_easy_init();
  if (!t->easy || !d.multi) {
    Finish(WebRequestResult::ConnectionError, "cannot create a transfer");
    return false;
  }
  CURL* e = t->easy;
  curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
  if (method_ == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else if (method_ == "HEAD") {
    // Tells curl to expect no body. Changing only the method word would leave it waiting for the
    // bytes that Content-Length announces.
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method_.c_str());
  }
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
  // Keeps curl from using signals for time-outs, which would affect the whole process.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_TIMEOUT, static_cast<long>(timeout_));
  // Every transfer allocates and first touches a buffer of this size; under
  // glibc's mmap threshold it is reused from the heap, and larger ones are no
  // faster even for a large body.
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 64L * 1024L);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "orv-engine");
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errors);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  if (!ca_file_.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, ca_file_.c_str());
  for (const auto& [name, value] : request_headers_) {
    // curl does not copy this list, so it is kept in the Transfer and freed only after the easy
    // handle.
    t->headers = curl_slist_append(t->headers, (name + ": " + value).c_str());
  }
  if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
  // transfer_ is still unset here, so Finish would not release anything; the handle and the list
  // are freed by hand.
  if (curl_multi_add_handle(d.multi, e) != CURLM_OK) {
    curl_easy_cleanup(e);
    curl_slist_free_all(t->headers);
    Finish(WebRequestResult::ConnectionError, "cannot start the transfer");
    return false;
  }
  d.running.emplace(e, t.get());
  transfer_ = std::move(t);
  return true;
}

// The single exit for success, failure and abort. error is taken by value because Complete passes
// t->refused, which dies with the Transfer below.
void WebRequest::Finish(WebRequestResult result, std::string error) {
  if (transfer_) {
    auto& d = driver();
    d.running.erase(transfer_->easy);
    // The easy handle must leave the multi handle before it is cleaned up, and the header list
    // must outlast both steps.
    curl_multi_remove_handle(d.multi, transfer_->easy);
    curl_easy_cleanup(transfer_->easy);
    curl_slist_free_all(transfer_->headers);
    transfer_.reset();
  }
  result_ = result;
  error_ = std::move(error);
  // Set before the handler is told, so an Abort from its callback returns at once instead of
  // finishing twice.
  done_ = true;
  if (!handler_) return;
  if (result == WebRequestResult::Success) {
    handler_->done_ = true;
    handler_->CompleteContent();
  } else {
    handler_->AbortContent();
  }
}

void WebRequest::Abort() {
  if (done_) return;
  // An abort before Send also uses the request up: a later Send returns false.
  if (!sent_) sent_ = true;
  aborted_ = true;
  Finish(WebRequestResult::ConnectionError, "Request aborted");
}

std::string WebRequest::ErrorText() const { return fmt::format("{} {}: {}", method_, url_, error_); }

std::uint64_t WebRequest::downloadedBytes() const { return handler_ ? handler_->received_ : 0; }

float WebRequest::downloadProgress() const {
  if (done_ && result_ == WebRequestResult::Success) return 1.0f;
  return handler_ ? handler_->GetProgress() : 0.0f;
}

std::size_t WebRequest::ActiveCount() { return driver().running.size(); }

void WebRequest::WaitForNetwork(int maxMilliseconds) {
  auto& d = driver();
  if (d.running.empty() || maxMilliseconds <= 0) return;
  // Returns early on socket activity or on the post listener's wakeup; it only waits, and the
  // transfers move on in PumpWebRequests.
  curl_multi_poll(d.multi, nullptr, 0, maxMilliseconds, nullptr);
}

// Starts again from begin() each time because Abort, through Finish, erases the entry and would
// invalidate a running iterator.
void WebRequest::AbortAll() {
  auto& d = driver();
  while (!d.running.empty()) d.running.begin()->second->owner->Abort();
}

namespace detail {

void PumpWebRequests() {
  auto& d = driver();
  if (d.running.empty()) return;
  // A paused transfer goes on once its handler takes data again.
  std::vector<WebRequest::Transfer*> paused;
  // Collected first because curl_easy_pause can call OnBody, and so handler code, while the map
  // would still be iterated.
  for (auto& [easy, t] : d.running) {
    if (t->paused) paused.push_back(t);
  }
  for (auto* t : paused) {
    DownloadHandler* handler = t->owner->downloadHandler().get();
    if (!handler || handler->ReadyForData()) {
      // Cleared before the call, since OnBody may run inside it and set the flag again.
      t->paused = false;
      curl_easy_pause(t->easy, CURLPAUSE_CONT);
    }
  }
  int still_running = 0;
  // Results are collected only after this returns, so Complete does not remove handles from within
  // curl's callbacks.
  curl_multi_perform(d.multi, &still_running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(d.multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    auto it = d.running.find(msg->easy_handle);
    if (it == d.running.end()) continue;
    // The result is passed by value, as msg does not survive the removal of its handle in Finish.
    WebRequest::Transfer::Complete(it->second, msg->data.result);
  }
}

}  // namespace detail

WebRequestAwaiter::WebRequestAwaiter(std::shared_ptr<WebRequest> request, std::function<void(float)> progress,
                                     std::stop_token token)
    : request_(std::move(request)), progress_(std::move(progress)), token_(std::move(token)) {}

bool WebRequestAwaiter::await_ready() {
  // Checked before Send, so a token that is already stopped opens no connection.
  if (token_.stop_requested()) {
    cancelled_ = true;
    request_->Abort();
    return true;
  }
  if (!request_->isSent()) request_->Send();
  // True right away when Send failed; the coroutine then goes on without suspending and
  // await_resume throws.
  return request_->isDone();
}

bool WebRequestAwaiter::Poll() {
  // A request that is already done keeps its result, even if a stop arrives in the same frame.
  if (!request_->isDone() && token_.stop_requested()) {
    cancelled_ = true;
    request_->Abort();
    return true;
  }
  if (progress_) progress_(request_->downloadProgress());
  return request_->isDone();
}

void WebRequestAwaiter::await_resume() {
  // Must come first: an aborted request also has a ConnectionError result and would otherwise
  // throw WebRequestError.
  if (cancelled_) throw OperationCanceledError();
  if (request_->result() != WebRequestResult::Success) throw WebRequestError(request_->ErrorText(), request_->result());
}

}  // namespace engine
