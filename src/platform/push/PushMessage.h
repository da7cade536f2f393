#pragma once
// What the push service hands out: a received message and a token.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orv::push {

struct AndroidNotificationParams {
  std::optional<std::string> ChannelId;
};

struct PushNotification {
  std::optional<std::string> Title;
  std::optional<std::string> Body;
  std::optional<AndroidNotificationParams> Android;
};

// Text keys to text values, in the order the sender wrote them.
using PushDataMap = std::vector<std::pair<std::string, std::string>>;

struct PushMessage {
  std::optional<PushNotification> Notification;
  // The payload's raw bytes as text; messages of the send API's JSON shape carry none.
  std::optional<std::string> RawData;
  std::optional<PushDataMap> Data;
};

struct MessageReceivedEventArgs {
  PushMessage Message;
};

struct TokenReceivedEventArgs {
  std::string Token;
};

}  // namespace orv::push
