// orv-player push: one request to a running player's push channel, a
// message in the push send API's JSON shape or a token refresh.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "cli/ProgramErrors.h"
#include "cli/Validators.h"
#include "commands.h"
#include "platform/push/PushClient.h"
#include "platform/push/PushSendRequest.h"
#include "platform/push/PushTokenStore.h"

namespace orvplayer {
namespace {

// Far above what a channel takes (it answers 413); a bigger file is not a message.
constexpr std::streamsize kMaxFileBytes = 1 << 20;

// Filled by the parser and read by Send. A non-empty refresh_token selects the refresh request;
// token only changes a message read from a file.
struct PushCommandOptions {
  std::string to;
  std::string file;
  std::string token;
  std::string refresh_token;
  std::string project = "orv";
  double timeout_seconds = 10;
};

// Reads at most kMaxFileBytes + 1 = 1048577 bytes, so a longer file is cut there, still over the
// limit. The buffer starts at full size and is trimmed to the count read; an empty file gives an
// empty string.
std::string ReadMessageFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(kMaxFileBytes) + 1, '\0');
  if (in) in.read(text.data(), kMaxFileBytes + 1);
  // A file shorter than the buffer sets the fail bit along with the end-of-file bit, so only a
  // failure without end of file is an error.
  if (!in && !in.eof()) throw orv::cli::BadInput("cannot read the message [" + path + "]");
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// Builds one of two requests, posts it and prints the answer's body. Bad options throw UsageError,
// a bad message file BadInput, and a missing or refusing answer runtime_error.
int Send(const PushCommandOptions& options) {
  std::string error;
  const auto address = orv::push::PushAddress::Parse(options.to, &error);
  if (!address) throw orv::cli::UsageError("--to: " + error);
  std::string body, action;
  if (!options.refresh_token.empty()) {
    if (!orv::push::PushTokenStore::LooksLikeToken(options.refresh_token))
      throw orv::cli::UsageError("--refresh-token: not a device token");
    action = "tokens:refresh";
    // The token is pasted into the JSON without escaping, so the form check above has to come
    // first.
    body = R"({"token": ")" + options.refresh_token + "\"}";
  } else {
    if (options.file.empty()) throw orv::cli::UsageError("give FILE.json or --refresh-token");
    action = "messages:send";
    body = ReadMessageFile(options.file);
    if (!options.token.empty()) {
      auto withToken = orv::push::WithToken(body, options.token, &error);
      if (!withToken) throw orv::cli::BadInput("--token: the message [" + options.file + "] " + error);
      body = std::move(*withToken);
    }
  }
  orv::push::PushClientOptions client;
  client.project = options.project;
  // The cast drops fractions of a millisecond. The option's lower bound of 0.001 seconds gives 1
  // ms, so the timeout never becomes zero.
  client.timeout = std::chrono::milliseconds(static_cast<long long>(options.timeout_seconds * 1000));
  const auto reply = orv::push::PostToChannel(*address, action, body, client, &error);
  if (!reply) throw std::runtime_error("no answer from the push channel [" + options.to + "]: " + error);
  if (reply->httpStatus != 200)
    throw std::runtime_error("the push channel refused the request (" + std::to_string(reply->httpStatus) +
                             "): " + reply->body);
  std::printf("%s\n", reply->body.c_str());
  return 0;
}

}  // namespace

void AddPushCommand(orv::cli::Program& program) {
  // Shared with the callback, because the parser writes into these fields and Send reads them
  // after this function has returned.
  auto options = std::make_shared<PushCommandOptions>();
  CLI::App* push = program.AddCommand(
      "push",
      "send FILE.json (a message in the push send API's JSON shape) to a running player's push channel and print "
      "its answer; exit 1 when it refuses or does not answer",
      [options] { return Send(*options); });
  push->add_option("--to", options->to, "the channel's address: PORT, 127.0.0.1:PORT or unix:PATH")->required();
  auto* file = push->add_option("FILE", options->file, "the message, {\"message\": {\"token\": ..., ...}}");
  push->add_option("--token", options->token, "set message.token to this device token before sending");
  auto* refresh = push->add_option("--refresh-token", options->refresh_token,
                                   "instead of a message, ask the channel to replace this (its current) token");
  push->add_option("--project", options->project, "the project id in the request path (default orv)");
  push->add_option("--timeout", options->timeout_seconds, "seconds to wait for the answer (default 10)")
      ->check(orv::cli::NumberBetween(0.001, 3600));
  // FILE is not marked required, since a refresh goes without it. The parser rejects both
  // together, and Send rejects neither.
  file->excludes(refresh);
}

}  // namespace orvplayer
