#pragma once
// A push channel on a Unix socket in a temp folder, installed as the
// process's push service, with frames run by a real player and requests sent
// over real HTTP.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/engine_reset.h"
#include "engine/player.h"
#include "platform/push/PushChannel.h"
#include "platform/push/PushClient.h"
#include "test_support.h"

namespace push_test {

using orv::push::PushAddress;
using orv::push::PushChannel;
using orv::push::PushChannelLimits;
using orv::push::PushReply;

class PushChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::ResetEngine();
    ResetSettings();
    OpenChannel();
    orv::push::PushMessagingService::Install(channel_);
  }
  void TearDown() override {
    orv::push::PushMessagingService::Install(nullptr);
    channel_.reset();
    engine::ResetEngine();
    ResetSettings();
  }

  static void ResetSettings() {
    orv::push::PushServiceSettings::dependencyStatus = orv::push::DependencyStatus::Available;
    orv::push::PushServiceSettings::permissionOutcome = orv::push::TaskOutcome::Completed;
  }

  virtual PushChannelLimits Limits() const { return {}; }

  void OpenChannel() {
    std::string error;
    const auto address = PushAddress::Parse("unix:" + (dir_ / "push.sock").string(), &error);
    ASSERT_TRUE(address) << error;
    channel_ = PushChannel::Open(*address, (dir_ / "data").string(), &error, Limits());
    ASSERT_TRUE(channel_) << error;
  }

  PushReply Post(const std::string& body, const std::string& action = "messages:send") {
    std::string error;
    const auto reply = orv::push::PostToChannel(channel_->address(), action, body, {}, &error);
    EXPECT_TRUE(reply) << error;
    return reply.value_or(PushReply{});
  }

  // {"message": {"token": <this device's>, <members>}}; members is JSON text
  // of further members, empty for none.
  std::string Message(const std::string& members) const {
    return R"({"message": {"token": ")" + channel_->Token() + "\"" + (members.empty() ? "" : ", " + members) + "}}";
  }

  // Bytes written as they are to the channel's socket; the answer as read back.
  std::string Raw(const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = channel_->address().path;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      (void)!::write(fd, bytes.data(), bytes.size());
      char buffer[4096];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
  }

  // Runs frames until done() holds; fails after ten seconds of wall time
  // (far more than any delivery here takes; not a timing requirement).
  void FramesUntil(const std::function<bool()>& done, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "never happened: " << what;
        return;
      }
      player_.RunFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      player_.RunFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  orv::test::TempDir dir_{"orv-push"};
  std::shared_ptr<PushChannel> channel_;
  engine::Player player_;
};

}  // namespace push_test
