// A body POSTed to the push channel: a send request or a token refresh. A
// refused body gets an API error answer that is itself JSON with a 4xx code;
// an accepted send request carries a token and string data only.

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_check.h"
#include "platform/push/PushSendRequest.h"

namespace {

void CheckError(const orv::push::PushSendError& error) {
  ORV_FUZZ_CHECK(error.httpStatus >= 400 && error.httpStatus < 500);
  rapidjson::Document answer;
  answer.Parse(orv::push::ErrorBody(error).c_str());
  ORV_FUZZ_CHECK(!answer.HasParseError() && answer.IsObject() && answer.HasMember("error"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto send = orv::push::ParseSendRequest(body);
  if (const auto* error = std::get_if<orv::push::PushSendError>(&send)) CheckError(*error);
  const auto refresh = orv::push::ParseRefreshRequest(body);
  if (const auto* error = std::get_if<orv::push::PushSendError>(&refresh)) CheckError(*error);
  std::string why;
  if (const auto withToken = orv::push::WithToken(body, "fuzz-token", &why)) {
    rapidjson::Document rewritten;
    rewritten.Parse(withToken->c_str(), withToken->size());
    ORV_FUZZ_CHECK(!rewritten.HasParseError() && rewritten["message"]["token"] == "fuzz-token");
  } else {
    ORV_FUZZ_CHECK(!why.empty());
  }
  return 0;
}
