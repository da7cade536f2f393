#pragma once
// The player's push channel (--push-listen, --push, --push-permission).

#include <memory>
#include <string>

namespace CLI {
class App;
}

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
// applies --push and --push-permission. Throws orv::cli::BadInput when the
// channel cannot be opened.
class PlayerPushService {
 public:
  explicit PlayerPushService(const PushOptions& options);
  ~PlayerPushService();
  PlayerPushService(const PlayerPushService&) = delete;
  PlayerPushService& operator=(const PlayerPushService&) = delete;

 private:
  std::shared_ptr<orv::push::PushChannel> channel_;
};

}  // namespace orvplayer
