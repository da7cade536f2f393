/*
 * Turns the push flags into process-wide state of the push service. The constructor first stores
 * the dependency and permission outcomes in static settings, then, when an address was given,
 * opens a channel and installs it. It asks for the app's persistent data path, so that path must
 * be settled before the object is made. The destructor takes the channel out again but leaves the
 * static settings as they are.
 */
#include "push_options.h"

#include <CLI/CLI.hpp>

#include "cli/ProgramErrors.h"
#include "cli/Validators.h"
#include "engine/application.h"
#include "engine/log.h"
#include "platform/push/PushChannel.h"

namespace orvplayer {

using orv::push::DependencyStatus;
using orv::push::PushServiceSettings;
using orv::push::TaskOutcome;

// The address is taken as plain text here; it is parsed only when PlayerPushService is built.
void AddPushOptions(CLI::App& app, PushOptions& options) {
  app.add_option("--push-listen", options.listen,
                 "receive push messages on a loopback port (PORT, 127.0.0.1:PORT) or a Unix socket (unix:PATH); "
                 "the device token is kept in the data folder as OrvPushToken.txt");
  app.add_option("--push", options.dependency, "what the push service's dependency check yields (default available)")
      ->check(orv::cli::OneOf({"available", "unavailable"}));
  app.add_option("--push-permission", options.permission,
                 "how the notification-permission request ends (default completed)")
      ->check(orv::cli::OneOf({"completed", "cancelled", "failed"}));
}

PlayerPushService::PlayerPushService(const PushOptions& options) {
  PushServiceSettings::dependencyStatus =
      options.dependency == "available" ? DependencyStatus::Available : DependencyStatus::UnavailableOther;
  PushServiceSettings::permissionOutcome = options.permission == "cancelled" ? TaskOutcome::Canceled
                                           : options.permission == "failed"  ? TaskOutcome::Faulted
                                                                             : TaskOutcome::Completed;
  // The outcomes above apply even without a channel.
  if (options.listen.empty()) return;
  std::string error;
  const auto address = orv::push::PushAddress::Parse(options.listen, &error);
  if (!address) throw orv::cli::BadInput("--push-listen: " + error);
  channel_ = orv::push::PushChannel::Open(*address, engine::Application::persistentDataPath(), &error);
  if (!channel_) throw orv::cli::BadInput(error);
  orv::push::PushMessagingService::Install(channel_);
  engine::Log::Info("PushChannel listening on " + channel_->address().ToString());
}

// Uninstalls before closing, so the service is not left holding a closed channel. Without a
// channel nothing was installed, and nothing is undone.
PlayerPushService::~PlayerPushService() {
  if (!channel_) return;
  orv::push::PushMessagingService::Install(nullptr);
  channel_->Close();
}

}  // namespace orvplayer
