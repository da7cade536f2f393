#pragma once
// The bodies the push channel accepts, in the JSON shape of the common HTTP
// v1 push send API:
//   {"message": {"token": "...",
//                "notification": {"title": "...", "body": "..."},
//                "android": {"notification": {"channel_id": "..."}},
//                "data": {"key": "value", ...}}}
// and, to trigger a token refresh, {"token": "<the current token>"}.
// Members not named here are skipped; the named ones must have these types
// (data values are strings, keys unique). Texts must be UTF-8; nesting and
// size are bounded by the channel's limits.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/push/PushMessage.h"

namespace orv::push {

struct PushSendError {
  int httpStatus = 400;
  std::string status = "INVALID_ARGUMENT";  // the API's error status name
  std::string message;
};

struct PushSendRequest {
  std::string token;
  PushMessage message;
};

struct PushRefreshRequest {
  std::string token;
};

inline constexpr unsigned kMaxPushJsonDepth = 16;

std::variant<PushSendRequest, PushSendError> ParseSendRequest(std::string_view body);
std::variant<PushRefreshRequest, PushSendError> ParseRefreshRequest(std::string_view body);

// The send request body with message.token set to token (added or replaced);
// none with error set when body is not a JSON object with a message object.
std::optional<std::string> WithToken(std::string_view body, std::string_view token, std::string* error);

// The body of an error answer: {"error": {"code": ..., "message": ..., "status": ...}}.
std::string ErrorBody(const PushSendError& error);

}  // namespace orv::push
