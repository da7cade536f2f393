/*
 * Turns the bodies of send and refresh requests into checked values or an error, and writes JSON
 * for error answers and for bodies given a new token. Both parsers go through ParseBounded first
 * and then read members with helpers that share one optional error. A helper's empty result means
 * either absent or wrongly typed, and only that error tells which, so the parsers test it before
 * using what they read. Any error discards the whole request.
 */
#include "platform/push/PushSendRequest.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <optional>
#include <set>

#include "engine/bounded_json.h"

namespace orv::push {
namespace {

PushSendError Invalid(std::string message) { return {400, "INVALID_ARGUMENT", std::move(message)}; }

// Through the project's bounded reader: no recursion, nesting and size
// bounded, UTF-8 checked.
std::optional<PushSendError> ParseBounded(std::string_view text, rapidjson::Document& doc) {
  engine::JsonLimits limits;
  // Only the depth is set here; the other limits keep the defaults of JsonLimits.
  limits.maxDepth = kMaxPushJsonDepth;
  if (auto error = engine::ParseJsonDocument<rapidjson::kParseValidateEncodingFlag>(text, doc, limits))
    return Invalid("malformed JSON: " + error->Describe());
  return std::nullopt;
}

// Takes the stored length, so text with an escaped zero character inside is not cut short.
std::string Str(const rapidjson::Value& value) { return {value.GetString(), value.GetStringLength()}; }

// The member `name` of `object` when present; an error when it is there with another type.
const rapidjson::Value* Member(const rapidjson::Value& object, const char* name, rapidjson::Type type,
                               const std::string& where, std::optional<PushSendError>& error) {
  const auto it = object.FindMember(name);
  // An explicit null counts as absent, so a token of null is reported as missing, not as wrongly
  // typed.
  if (it == object.MemberEnd() || it->value.IsNull()) return nullptr;
  const bool ok = type == rapidjson::kStringType ? it->value.IsString() : it->value.IsObject();
  if (!ok) {
    error = Invalid(where + name + " must be " + (type == rapidjson::kStringType ? "a string" : "an object"));
    return nullptr;
  }
  return &it->value;
}

// None when the member is absent, null or not a string; only the last case sets error. An error
// set by an earlier call is left in place, so several reads can share one check afterwards.
std::optional<std::string> Text(const rapidjson::Value& object, const char* name, const std::string& where,
                                std::optional<PushSendError>& error) {
  const rapidjson::Value* value = Member(object, name, rapidjson::kStringType, where, error);
  return value ? std::optional<std::string>(Str(*value)) : std::nullopt;
}

// Both texts are read before the caller looks at error, and a later failure overwrites an earlier
// one: with title 5 and body 7, the error names message.notification.body. An empty notification
// object still gives a notification, with neither text set.
std::optional<PushNotification> ReadNotification(const rapidjson::Value& message, std::optional<PushSendError>& error) {
  const rapidjson::Value* object = Member(message, "notification", rapidjson::kObjectType, "message.", error);
  if (!object) return std::nullopt;
  PushNotification notification;
  notification.Title = Text(*object, "title", "message.notification.", error);
  notification.Body = Text(*object, "body", "message.notification.", error);
  return notification;
}

// An absent data member gives none, while an empty object gives an empty map. Values are not
// converted: a count of 3 is refused, and "3" is accepted.
std::optional<PushDataMap> ReadData(const rapidjson::Value& message, std::optional<PushSendError>& error) {
  const rapidjson::Value* object = Member(message, "data", rapidjson::kObjectType, "message.", error);
  if (!object) return std::nullopt;
  PushDataMap data;
  std::set<std::string, std::less<>> keys;
  for (const auto& member : object->GetObject()) {
    const std::string key = Str(member.name);
    if (!member.value.IsString()) {
      error = Invalid("message.data." + key + " must be a string");
      return std::nullopt;
    }
    // RapidJSON keeps repeated members when it parses, so duplicates have to be found here. For
    // a:"1", a:"2" the second insert fails and the message is refused, rather than handing
    // subscribers two values for one key.
    if (!keys.insert(key).second) {
      error = Invalid("message.data holds the key " + key + " twice");
      return std::nullopt;
    }
    data.emplace_back(key, Str(member.value));
  }
  return data;
}

}  // namespace

// Members that are not read here are ignored, not refused: a message with both a token and a topic
// is accepted by its token. Whether the token is this device's is left to the caller.
std::variant<PushSendRequest, PushSendError> ParseSendRequest(std::string_view body) {
  rapidjson::Document doc;
  if (auto error = ParseBounded(body, doc)) return *error;
  if (!doc.IsObject()) return Invalid("the body must be a JSON object");
  std::optional<PushSendError> error;
  const rapidjson::Value* message = Member(doc, "message", rapidjson::kObjectType, "", error);
  if (error) return *error;
  if (!message) return Invalid("the body has no message");

  PushSendRequest request;
  const auto token = Text(*message, "token", "message.", error);
  // Must come before the test for a missing token: a numeric token also leaves token empty, and
  // would otherwise be reported as missing.
  if (error) return *error;
  if (!token) {
    // Reached only without a token, to give a sender that addressed a topic or condition a more
    // telling answer.
    if (message->HasMember("topic") || message->HasMember("condition"))
      return Invalid("only messages to a device token are delivered here");
    return Invalid("message.token is missing");
  }
  request.token = *token;
  request.message.Notification = ReadNotification(*message, error);
  if (error) return *error;
  if (const rapidjson::Value* android = Member(*message, "android", rapidjson::kObjectType, "message.", error)) {
    if (const rapidjson::Value* notification =
            Member(*android, "notification", rapidjson::kObjectType, "message.android.", error)) {
      const auto channelId = Text(*notification, "channel_id", "message.android.notification.", error);
      // An Android notification alone is enough to make a notification. With only channel_id
      // "news" given, the result has no title or body but carries that channel.
      if (!request.message.Notification) request.message.Notification.emplace();
      request.message.Notification->Android = AndroidNotificationParams{channelId};
    }
  }
  // Covers all three reads above: a wrongly typed android, notification or channel_id only skips
  // its block or leaves the channel empty.
  if (error) return *error;
  request.message.Data = ReadData(*message, error);
  if (error) return *error;
  return request;
}

std::variant<PushRefreshRequest, PushSendError> ParseRefreshRequest(std::string_view body) {
  rapidjson::Document doc;
  if (auto error = ParseBounded(body, doc)) return *error;
  if (!doc.IsObject()) return Invalid("the body must be a JSON object");
  std::optional<PushSendError> error;
  const auto token = Text(doc, "token", "", error);
  if (error) return *error;
  if (!token) return Invalid("token is missing");
  return PushRefreshRequest{*token};
}

// Parses and writes the body again, so whitespace is not kept. Only the outer shape is checked;
// the other fields pass through unexamined, and a token of any type is replaced.
std::optional<std::string> WithToken(std::string_view body, std::string_view token, std::string* error) {
  rapidjson::Document doc;
  if (auto failed = ParseBounded(body, doc)) {
    if (error) *error = failed->message;
    return std::nullopt;
  }
  // The order matters: RapidJSON allows HasMember only on an object, and indexing only for a
  // member that exists.
  if (!doc.IsObject() || !doc.HasMember("message") || !doc["message"].IsObject()) {
    if (error) *error = "the body is not an object with a message object";
    return std::nullopt;
  }
  rapidjson::Value& message = doc["message"];
  // Passing the allocator copies the token into the document, so it does not depend on the
  // caller's buffer.
  rapidjson::Value value(token.data(), static_cast<rapidjson::SizeType>(token.size()), doc.GetAllocator());
  if (message.HasMember("token"))
    message["token"] = value;
  else
    message.AddMember("token", value, doc.GetAllocator());
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  doc.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// For status 400 and the message "token is missing", the result is
// {"error":{"code":400,"message":"token is missing","status":"INVALID_ARGUMENT"}}. The writer
// escapes the text, so a quote in a data key named by the message cannot break the JSON.
std::string ErrorBody(const PushSendError& error) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key("error");
  writer.StartObject();
  writer.Key("code");
  writer.Int(error.httpStatus);
  writer.Key("message");
  writer.String(error.message.data(), static_cast<rapidjson::SizeType>(error.message.size()));
  writer.Key("status");
  writer.String(error.status.data(), static_cast<rapidjson::SizeType>(error.status.size()));
  writer.EndObject();
  writer.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace orv::push
