/*
 * Sends one POST with libcurl and gathers the answer in memory, blocking the caller until the
 * transfer ends or times out. The curl handle and header list are owned by smart pointers, so
 * every return frees them. Collect runs inside curl_easy_perform and fills the reply's body; the
 * status is read only after the transfer succeeded.
 */
#include "platform/push/PushClient.h"

#include <curl/curl.h>

#include <memory>

namespace orv::push {
namespace {

// Answers are small; a channel that sends more is not one.
constexpr std::size_t kMaxReplyBytes = 64 * 1024;

// Returning fewer bytes than were given makes curl abort the transfer, so a body over the limit
// ends as an error, not as a cut-off reply.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  const std::size_t n = size * count;
  if (body->size() + n > kMaxReplyBytes) return 0;
  body->append(data, n);
  return n;
}

}  // namespace

std::optional<PushReply> PostToChannel(const PushAddress& address, std::string_view action, std::string_view body,
                                       const PushClientOptions& options, std::string* error) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    if (error) *error = "cannot start an HTTP request";
    return std::nullopt;
  }
  const bool unix = address.kind == PushAddress::Kind::Unix;
  // A Unix socket still needs a host in the URL; the connection itself goes to the socket path set
  // below.
  const std::string authority = unix ? "localhost" : address.ToString();
  const std::string url = "http://" + authority + "/v1/projects/" + options.project + "/" + std::string(action);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, "Content-Type: application/json; charset=UTF-8"), curl_slist_free_all);
  PushReply reply;
  char message[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  if (unix) curl_easy_setopt(h, CURLOPT_UNIX_SOCKET_PATH, address.path.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  // Keeps proxy settings from the environment from diverting the request.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // curl keeps this pointer without copying, so body must stay alive until the transfer ends; the
  // explicit size is needed because a string_view need not end in a zero byte.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, message);
  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    // curl's own text names "localhost port 80" for a Unix socket; its code's text does not mislead.
    if (error) *error = unix || !message[0] ? curl_easy_strerror(code) : message;
    return std::nullopt;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.httpStatus);
  return reply;
}

}  // namespace orv::push
