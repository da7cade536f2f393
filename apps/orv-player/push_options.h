#pragma once
// The player's push channel (--push-listen, --push, --push-permission) and
// `orv-player push`, which sends one message or a token refresh to a running
// player.

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

namespace orv::push {
class PushChannel;
}

namespace orvplayer {

struct PushOptions {
  std::string listen;                    // empty: no channel; the push service is missing
  std::string dependency = "available";  // or "unavailable"
  std::string permission = "completed";  // or "cancelled", "failed"
};

void AddPushOptions(CLI::App& app, PushOptions& options);

// Opens the channel the options ask for in the app's persistent data folder
// and installs it as the push service; closes it again when dropped. Also
// applies --push and --push-permission. False with error set when the channel
// cannot be opened.
class PlayerPushService {
 public:
  bool Start(const PushOptions& options, std::string* error);
  ~PlayerPushService();

 private:
  std::shared_ptr<orv::push::PushChannel> channel_;
};

struct PushCommandOptions {
  std::string to;
  std::string file;
  std::string token;
  std::string refresh_token;
  std::string project = "orv";
  double timeout_seconds = 10;
};

CLI::App* AddPushCommand(CLI::App& app, PushCommandOptions& options);
// Exit code: 0 when the channel took the request (its answer on stdout), 1
// when it refused it or did not answer, 2 for bad input.
int RunPushCommand(const PushCommandOptions& options);

}  // namespace orvplayer
