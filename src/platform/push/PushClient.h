#pragma once
// Sends one request to a push channel (orv-player push): a message in the
// send API's JSON shape, or a token refresh.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/push/PushAddress.h"

namespace orv::push {

struct PushReply {
  long httpStatus = 0;
  std::string body;
};

struct PushClientOptions {
  std::string project = "orv";
  std::chrono::milliseconds timeout{10000};
};

// POSTs body to /v1/projects/<project>/<action> ("messages:send" or
// "tokens:refresh"). None with error set when no answer came (no listener,
// time-out); an answer of any status is returned as it came.
std::optional<PushReply> PostToChannel(const PushAddress& address, std::string_view action, std::string_view body,
                                       const PushClientOptions& options, std::string* error);

}  // namespace orv::push
