// orv-player push: one request to a running player's push channel.

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/push/PushClient.h"
#include "platform/push/PushSendRequest.h"
#include "platform/push/PushTokenStore.h"
#include "push_options.h"

namespace orvplayer {
namespace {

constexpr int kRefused = 1;
constexpr int kBadInput = 2;
// Far above what a channel takes (it answers 413); a bigger file is not a message.
constexpr std::streamsize kMaxFileBytes = 1 << 20;

bool ReadMessageFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(static_cast<std::size_t>(kMaxFileBytes) + 1, '\0');
  in.read(text.data(), kMaxFileBytes + 1);
  text.resize(static_cast<std::size_t>(in.gcount()));
  return !in.bad();
}

}  // namespace

CLI::App* AddPushCommand(CLI::App& app, PushCommandOptions& options) {
  auto* push = app.add_subcommand(
      "push", "send FILE.json (a message in the push send API's JSON shape) to a running player's push channel");
  push->add_option("--to", options.to, "the channel's address: PORT, 127.0.0.1:PORT or unix:PATH")->required();
  auto* file = push->add_option("file", options.file, "the message, {\"message\": {\"token\": ..., ...}}");
  push->add_option("--token", options.token, "set message.token to this device token before sending");
  auto* refresh = push->add_option("--refresh-token", options.refresh_token,
                                   "instead of a message, ask the channel to replace this (its current) token");
  push->add_option("--project", options.project, "the project id in the request path (default orv)");
  push->add_option("--timeout", options.timeout_seconds, "seconds to wait for the answer (default 10)")
      ->check(CLI::PositiveNumber);
  file->excludes(refresh);
  return push;
}

int RunPushCommand(const PushCommandOptions& options) {
  std::string error;
  const auto address = orv::push::PushAddress::Parse(options.to, &error);
  if (!address) {
    std::fprintf(stderr, "orv-player: --to: %s\n", error.c_str());
    return kBadInput;
  }
  std::string body, action;
  if (!options.refresh_token.empty()) {
    action = "tokens:refresh";
    body = R"({"token": ")" + options.refresh_token + "\"}";
    if (!orv::push::PushTokenStore::LooksLikeToken(options.refresh_token)) {
      std::fprintf(stderr, "orv-player: --refresh-token: not a device token\n");
      return kBadInput;
    }
  } else {
    action = "messages:send";
    if (options.file.empty()) {
      std::fprintf(stderr, "orv-player: push: give FILE.json or --refresh-token (see --help)\n");
      return kBadInput;
    }
    if (!ReadMessageFile(options.file, body)) {
      std::fprintf(stderr, "orv-player: cannot read the message [%s]\n", options.file.c_str());
      return kBadInput;
    }
    if (!options.token.empty()) {
      auto withToken = orv::push::WithToken(body, options.token, &error);
      if (!withToken) {
        std::fprintf(stderr, "orv-player: --token: the message [%s] %s\n", options.file.c_str(), error.c_str());
        return kBadInput;
      }
      body = std::move(*withToken);
    }
  }
  orv::push::PushClientOptions client;
  client.project = options.project;
  client.timeout = std::chrono::milliseconds(static_cast<long long>(options.timeout_seconds * 1000));
  const auto reply = orv::push::PostToChannel(*address, action, body, client, &error);
  if (!reply) {
    std::fprintf(stderr, "orv-player: no answer from the push channel [%s]: %s\n", options.to.c_str(), error.c_str());
    return kRefused;
  }
  if (reply->httpStatus != 200) {
    std::fprintf(stderr, "orv-player: the push channel refused the request (%ld): %s\n", reply->httpStatus,
                 reply->body.c_str());
    return kRefused;
  }
  std::printf("%s\n", reply->body.c_str());
  return 0;
}

}  // namespace orvplayer
