#pragma once
// The push service of this machine: the app listens on a loopback port or a
// Unix socket for messages in the JSON shape of the common HTTP v1 push send
// API (PushSendRequest.h), posted over HTTP/1.1 to
//   /v1/projects/<project>/messages:send
// checks that each is addressed to this device's token, and raises the
// message event on the main thread. POST /v1/projects/<project>/tokens:refresh
// with {"token": "<current>"} replaces the token and hands the new one to the
// token handlers.
//
// The network runs on a thread of its own; messages reach the main thread
// through a bounded inbox, drained a few per frame, so a flood costs the
// frame loop no more than that. Messages that come while nothing subscribes
// to the message event wait in the inbox for the first subscriber. Bad requests are answered with the API's
// error body and logged as an error (at most a few lines a second; the rest
// are counted), and nothing of them is delivered.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/push/PushAddress.h"
#include "platform/push/PushMessagingService.h"

namespace orv::push {

// What the dependency check yields and how the permission request ends; read
// at each call, so tests and the player's options can set them any time.
struct PushServiceSettings {
  static DependencyStatus dependencyStatus;
  static TaskOutcome permissionOutcome;
};

struct PushChannelLimits {
  std::size_t maxBodyBytes = 8 * 1024;
  std::size_t maxHeaderBytes = 8 * 1024;
  // Messages accepted but not yet delivered; beyond this a sender is told to retry (429).
  std::size_t maxPending = 64;
  std::size_t maxDeliveriesPerFrame = 8;
  std::size_t maxConnections = 32;
  std::chrono::milliseconds idleTimeout{5000};
  // Error lines per second; the rest are counted and reported in one line.
  std::size_t maxErrorLinesPerSecond = 20;
};

class PushChannel final : public PushMessagingService, public std::enable_shared_from_this<PushChannel> {
 public:
  // Loads or makes the token in dataFolder and starts listening. Null with
  // error set when the token cannot be kept or the address cannot be bound.
  static std::shared_ptr<PushChannel> Open(const PushAddress& address, const std::string& dataFolder,
                                           std::string* error, PushChannelLimits limits = {});
  ~PushChannel() override;
  PushChannel(const PushChannel&) = delete;
  PushChannel& operator=(const PushChannel&) = delete;

  // Stops listening and drops undelivered messages; the socket file is removed.
  void Close();
  // The bound address (with the port the system chose for port 0).
  const PushAddress& address() const;
  std::string Token() const;
  // Replaces the token as a refresh request does. None with error set when it cannot be kept.
  std::optional<std::string> RefreshToken(std::string* error);
  // Messages accepted and not yet delivered.
  std::size_t PendingCount() const;
  std::size_t HandlerCount() const { return messageHandlers_.size() + tokenHandlers_.size(); }

  PushTask<DependencyStatus> CheckAndFixDependenciesAsync() override;
  HandlerId AddMessageReceived(MessageHandler handler) override;
  void RemoveMessageReceived(HandlerId id) override;
  HandlerId AddTokenReceived(TokenHandler handler) override;
  void RemoveTokenReceived(HandlerId id) override;
  PushTask<void> RequestPermissionAsync() override;

  struct Core;
  struct Server;
  struct Finish;

 private:
  PushChannel() = default;
  void DeliverPending();
  void DeliverToken(const std::string& token, std::optional<HandlerId> only);
  template <class Handler>
  static bool Registered(const std::vector<std::pair<HandlerId, Handler>>& handlers, HandlerId id);

  std::shared_ptr<Core> core_;
  std::unique_ptr<Server> server_;
  std::vector<std::pair<HandlerId, MessageHandler>> messageHandlers_;
  std::vector<std::pair<HandlerId, TokenHandler>> tokenHandlers_;
  HandlerId lastHandlerId_ = 0;
};

}  // namespace orv::push
