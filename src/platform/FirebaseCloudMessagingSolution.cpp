/*
 * Subscribes to a push service and passes its tokens and message data to a behaviour. InitSolution
 * starts a dependency check, whose continuation on the main thread either reports failure or calls
 * InitializeFirebase to add the two handlers. currentState records the progress, and OnDestroy
 * sets it to NONE, which also tells a pending continuation to stop. The callbacks hold weak
 * pointers, so neither the service nor a running check keeps the solution alive.
 */
#include "platform/FirebaseCloudMessagingSolution.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/log.h"
#include "platform/LuaCloudMessagingBehaviour.h"

namespace {

using orv::push::DependencyStatus;
using orv::push::PushTask;

constexpr std::string_view kNotAvailable = "Firebase could not resolve all Firebase dependencies";
constexpr std::string_view kInitialized = "Firebase Messaging Initialized";

// One string member per entry, in the map's order, written compactly; a map
// without entries is the empty text.
std::string DataText(const orv::push::PushDataMap& data) {
  // Entries a=1 and b=2 give {"a":"1","b":"2"}: values are written as strings even when they look
  // like numbers.
  if (data.empty()) return {};
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  for (const auto& [key, value] : data) {
    // Passing the lengths keeps keys and values with embedded zero bytes whole.
    writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
  }
  writer.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

// The view points into the optional's own string, so the argument must outlive the view. None and
// empty text look the same in the log.
std::string_view Text(const std::optional<std::string>& value) { return value ? std::string_view(*value) : ""; }

}  // namespace

FirebaseCloudMessagingSolution::~FirebaseCloudMessagingSolution() { RemoveHandlers(); }

void FirebaseCloudMessagingSolution::InitSolution(const std::shared_ptr<LuaCloudMessagingBehaviour>& behaviour,
                                                  InitCallback initCallback) {
  engine::Log::Info("FirebaseCloudMessagingSolution.InitSolution");
  // Set ahead of the CHECKING test, so a call during a running check still directs later events to
  // the new behaviour. The check under way reports to the callback it was started with.
  this->behaviour = behaviour;
  if (currentState == CloudMessagingSolutionState::CHECKING) {
    engine::Log::Info(
        "FirebaseCloudMessagingSolution.InitSolution currentState == CloudMessagingSolutionState.CHECKING");
    return;
  }
  // Must be set before the check starts, since the continuation gives up unless it finds CHECKING.
  currentState = CloudMessagingSolutionState::CHECKING;
  auto check = orv::push::PushMessagingService::Installed()->CheckAndFixDependenciesAsync();
  check.ContinueWithOnMainThread(
      [weak = weak_from_this(), initCallback = std::move(initCallback)](const PushTask<DependencyStatus>& task) {
        auto self = weak.lock();
        // Shut down while the check ran: nothing is left to initialise or tell.
        if (!self || self->currentState != CloudMessagingSolutionState::CHECKING) return;
        if (task.Result() != DependencyStatus::Available) {
          // The state changes before the callback runs, here and on success, so a callback that
          // asks for GetSolutionState sees the same outcome it is being told.
          self->currentState = CloudMessagingSolutionState::NOT_AVAILABLE;
          if (initCallback) initCallback(CloudMessagingSolutionState::NOT_AVAILABLE, std::string(kNotAvailable));
          engine::Log::Info(kNotAvailable);
          return;
        }
        self->currentState = CloudMessagingSolutionState::INITIALIZING;
        self->InitializeFirebase();
        self->currentState = CloudMessagingSolutionState::INITIALIZED;
        engine::Log::Info(kInitialized);
        if (initCallback) initCallback(CloudMessagingSolutionState::INITIALIZED, std::string(kInitialized));
      });
}

void FirebaseCloudMessagingSolution::InitializeFirebase() {
  RemoveHandlers();  // a second initialisation must not subscribe twice
  service_ = orv::push::PushMessagingService::Installed();
  std::weak_ptr<FirebaseCloudMessagingSolution> weak = weak_from_this();
  // A strong pointer in the handlers would keep the solution alive for as long as it is
  // subscribed, and the destructor, which unsubscribes, could not run.
  messageHandler_ = service_->AddMessageReceived([weak](const void* sender, const auto& e) {
    if (auto self = weak.lock()) self->OnMessageReceived(sender, e);
  });
  tokenHandler_ = service_->AddTokenReceived([weak](const void* sender, const auto& e) {
    if (auto self = weak.lock()) self->OnTokenReceived(sender, e);
  });
  // The answer is only logged: INITIALIZED is reached without waiting for the permission request
  // to finish.
  service_->RequestPermissionAsync().ContinueWithOnMainThread([](const PushTask<void>& task) {
    if (task.IsCanceled())
      engine::Log::Info("InitializeFirebase RequestPermissionAsync IsCanceled");
    else if (task.IsFaulted())
      engine::Log::Info("InitializeFirebase RequestPermissionAsync IsFaulted");
    else if (task.IsCompleted())
      engine::Log::Info("InitializeFirebase RequestPermissionAsync IsCompleted");
  });
}

void FirebaseCloudMessagingSolution::OnTokenReceived(const void*, const orv::push::TokenReceivedEventArgs& token) {
  // Stored even when no behaviour is left to tell, so GetSolutionToken can still return it.
  lastToken = token.Token;
  if (auto receiver = behaviour.lock()) receiver->OnCloudTokenReceived(std::string(solutionName), token.Token);
}

void FirebaseCloudMessagingSolution::OnMessageReceived(const void*, const orv::push::MessageReceivedEventArgs& e) {
  const orv::push::PushMessage& message = e.Message;
  // The receiver can tell three cases apart: a message without Data gives none, an empty map gives
  // empty text, and a filled map gives a JSON object.
  const std::optional<std::string> data =
      message.Data ? std::optional<std::string>(DataText(*message.Data)) : std::nullopt;
  std::optional<std::string> title, body, channelId;
  if (message.Notification) {
    title = message.Notification->Title;
    body = message.Notification->Body;
    if (message.Notification->Android) channelId = message.Notification->Android->ChannelId;
  }
  std::string line = "FirebaseCloudMessagingSolution OnMessageReceived =>";
  line.append("\ntitle:").append(Text(title));
  line.append("\nbody:").append(Text(body));
  line.append("\nchannelId:").append(Text(channelId));
  line.append("\nrawData:").append(Text(message.RawData));
  line.append("\ndata:").append(Text(data));
  engine::Log::Info(line);
  // Only the data text is passed on; title, body, channel and raw data go no further than the log.
  if (auto receiver = behaviour.lock()) receiver->OnCloudMessageReceived(std::string(solutionName), data);
}

void FirebaseCloudMessagingSolution::RemoveHandlers() {
  if (!service_) return;
  if (messageHandler_) service_->RemoveMessageReceived(messageHandler_);
  if (tokenHandler_) service_->RemoveTokenReceived(tokenHandler_);
  // An id of 0 stands for no handler. Clearing the ids and the service makes a repeated call do
  // nothing, which matters because OnDestroy, the destructor and InitializeFirebase all come here.
  messageHandler_ = tokenHandler_ = 0;
  service_.reset();
}

void FirebaseCloudMessagingSolution::OnDestroy() {
  RemoveHandlers();
  currentState = CloudMessagingSolutionState::NONE;
}
