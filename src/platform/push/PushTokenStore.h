#pragma once
// The device's push token, made at first start and kept in the app's data
// folder ("OrvPushToken.txt", readable by the app only), so it survives
// restarts until a refresh replaces it.

#include <optional>
#include <string>
#include <string_view>

namespace orv::push {

class PushTokenStore {
 public:
  static constexpr std::string_view kFileName = "OrvPushToken.txt";

  explicit PushTokenStore(std::string folder);

  // The kept token, or a new one written durably when there is none (or the
  // file does not hold a token). None with error set when it cannot be kept.
  std::optional<std::string> LoadOrCreate(std::string* error);
  // A new token, written durably in place of the old one.
  std::optional<std::string> Replace(std::string* error);

  std::string path() const;
  // A token as this store makes them: the instance part, ":", and the registration part.
  static std::string MakeToken();
  static bool LooksLikeToken(std::string_view text);

 private:
  std::string folder_;
};

}  // namespace orv::push
