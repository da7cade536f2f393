// Push messages to the running demo: the player listens with --push-listen,
// `orv-player push` sends, the demo's script logs what it received.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "run_process.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using orv::test::ProcessResult;
using Strings = std::vector<std::string>;
using ::testing::HasSubstr;

// Goes to timeout as its first argument, in seconds, so a player that hangs is stopped and fails
// the exit code check instead of blocking the whole test run.
constexpr const char* kRunLimitSeconds = "60";

// Blocks until the command has ended, then hands back its exit code and both output streams. The
// arguments follow the word push, so callers give just the options and the message file.
ProcessResult Push(const Strings& args) {
  Strings all{kRunLimitSeconds, ORV_PLAYER_EXE, "push"};
  all.insert(all.end(), args.begin(), args.end());
  return orv::test::RunProcess("timeout", all);
}

// Every path hangs off one temp folder per test, so the socket, log and token of one test cannot
// meet those of another. StartDemo hands these same paths to the player, which is how Log and
// Token find what it wrote.
class PushCliTest : public ::testing::Test {
 protected:
  fs::path Socket() const { return dir_ / "push.sock"; }
  std::string To() const { return "unix:" + Socket().string(); }
  fs::path Log() const { return dir_ / "player.log"; }

  // The demo listening on a socket in the temp folder, played in wall time
  // (240 frames a second, about 2.5 seconds) when there is something to send.
  std::unique_ptr<orv::test::ChildProcess> StartDemo(const Strings& extra = {}, bool realtime = true) {
    // Order matters: timeout reads the limit first, then takes the next word as the program and
    // passes the rest on to it.
    Strings args{kRunLimitSeconds, ORV_PLAYER_EXE,
                 "--package",      ORV_DEMO_DIR "/package",
                 "--platform",     "linux",
                 "--data",         (dir_ / "data").string(),
                 "--cache",        (dir_ / "cache").string(),
                 "--log",          Log().string(),
                 "--push-listen",  To()};
    if (realtime) args.insert(args.end(), {"--realtime", "--fps", "240"});
    args.insert(args.end(), extra.begin(), extra.end());
    return std::make_unique<orv::test::ChildProcess>("timeout", args);
  }

  // Waits until the log holds `text` (the player flushes every line); false
  // when the player ended first or after twenty seconds.
  bool WaitForLog(orv::test::ChildProcess& player, const std::string& text) {
    // The steady clock keeps the twenty seconds right even when the system time is changed during
    // the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      // The log may not exist yet just after the start, so that is tested before reading. Reading
      // comes before the Running check, so a player that wrote the line and had already ended when
      // this pass began still counts as a success.
      if (fs::exists(Log()) && orv::test::ReadFile(Log()).find(text) != std::string::npos) return true;
      if (!player.Running()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Read from disk on each call, so after a refresh the same call gives the new token.
  std::string Token() const { return orv::test::ReadFile(dir_ / "data" / "OrvPushToken.txt"); }

  orv::test::TempDir dir_{"orv-push-cli"};
};

TEST_F(PushCliTest, TheDemosScriptReceivesAMessageSentWhileItPlays) {
  orv::test::WriteFile(dir_ / "hello.json",
                       R"({"message": {"notification": {"title": "Break", "body": "Your turn"},
                          "android": {"notification": {"channel_id": "turns"}},
                          "data": {"table": "7", "player": "ann"}}})");
  auto player = StartDemo();
  // Sending before this line appears could find nobody on the socket and end with exit code 1.
  // When the wait fails, Finish collects the player's stderr for the failure message.
  ASSERT_TRUE(WaitForLog(*player, "PushChannel listening on " + To())) << player->Finish().err;

  const ProcessResult sent = Push({"--to", To(), "--token", Token(), (dir_ / "hello.json").string()});
  EXPECT_EQ(sent.exitCode, 0) << sent.err;
  EXPECT_THAT(sent.out, HasSubstr(R"({"name":"projects/orv/messages/1"})"));

  // A refresh: the script is handed the new token, and the old one is refused.
  const std::string old = Token();
  // The old token had to be copied first, because the refresh replaces the one Token reads.
  const ProcessResult refreshed = Push({"--to", To(), "--refresh-token", old});
  EXPECT_EQ(refreshed.exitCode, 0) << refreshed.err;
  EXPECT_THAT(refreshed.out, HasSubstr(Token()));
  // The same file was accepted a moment ago, so the token is the one thing that can cause this
  // refusal. Exit code 1 stands for a request the channel turned down, unlike the 2 of bad
  // arguments.
  const ProcessResult stale = Push({"--to", To(), "--token", old, (dir_ / "hello.json").string()});
  EXPECT_EQ(stale.exitCode, 1);
  EXPECT_THAT(stale.err, HasSubstr("the push channel refused the request (404)"));

  // The closing lines are written as the player ends, so the log is read after Finish and not
  // before.
  const ProcessResult run = player->Finish();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string log = orv::test::ReadFile(Log());
  EXPECT_THAT(log, HasSubstr("[PushInbox]:cloud messaging INITIALIZED: Firebase Messaging Initialized"));
  // The keys keep the order of the message file: table stays ahead of player, which sorting by
  // name would have swapped.
  EXPECT_THAT(log, HasSubstr(R"([PushInbox]:Firebase message received: {"table":"7","player":"ann"})"));
  EXPECT_THAT(log, HasSubstr("FirebaseCloudMessagingSolution OnMessageReceived =>\ntitle:Break\nbody:Your turn\n"
                             "channelId:turns\nrawData:\ndata:{\"table\":\"7\",\"player\":\"ann\"}"));
  // One message, since the stale send must not reach the script; two tokens, the first one and the
  // refreshed one.
  EXPECT_THAT(log, HasSubstr("[PushInbox]:closed after 1 messages and 2 tokens"));
  EXPECT_THAT(log, HasSubstr("[BreakTable]:the break stopped after "));
  EXPECT_THAT(log, ::testing::Not(HasSubstr(old))) << "tokens are never logged";
  EXPECT_FALSE(fs::exists(Socket())) << "the socket goes with the player";
}

TEST_F(PushCliTest, ThePushOptionsSetTheServicesAnswers) {
  // Nothing is sent here, so the demo need not run in wall time and there is no wait for the
  // listening line.
  auto player = StartDemo({"--push", "unavailable"}, false);
  const ProcessResult run = player->Finish();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string log = orv::test::ReadFile(Log());
  EXPECT_THAT(log, HasSubstr("[PushInbox]:cloud messaging NOT_AVAILABLE: Firebase could not resolve all Firebase "
                             "dependencies"));
  EXPECT_THAT(log, HasSubstr("[PushInbox]:closed after 0 messages and 0 tokens"));

  // Uses the same socket path as the first run, which has to be finished by now or this player
  // could not listen.
  auto refused = StartDemo({"--push-permission", "cancelled"}, false);
  EXPECT_EQ(refused->Finish().exitCode, 0);
  EXPECT_THAT(orv::test::ReadFile(Log()), HasSubstr("InitializeFirebase RequestPermissionAsync IsCanceled"));
}

TEST_F(PushCliTest, BadInputIsRefusedWithOneLine) {
  orv::test::WriteFile(dir_ / "hello.json", R"({"message": {"data": {"k": "v"}}})");
  orv::test::WriteFile(dir_ / "broken.json", R"({"message": )");
  struct Case {
    std::string name;
    Strings args;
    int exitCode;
    std::string error;
  };
  // Code 2 marks input refused on its own account, code 1 a well-formed request that got no
  // answer. The last case needs the socket unused, so the loop has to run before StartDemo below.
  const std::vector<Case> cases = {
      {"an address that is not loopback",
       {"--to", "10.0.0.1:7000", (dir_ / "hello.json").string()},
       2,
       "orv-player: --to: \"10.0.0.1\" is not a loopback address"},
      {"no file", {"--to", To()}, 2, "orv-player: give FILE.json or --refresh-token (see orv-player push --help)"},
      {"a missing file", {"--to", To(), (dir_ / "none.json").string()}, 2, "orv-player push: cannot read the message"},
      {"a file that is not JSON with --token",
       {"--to", To(), "--token", "abc", (dir_ / "broken.json").string()},
       2,
       "orv-player push: --token: the message"},
      {"a refresh token that is not one",
       {"--to", To(), "--refresh-token", "a b"},
       2,
       "orv-player: --refresh-token: not a device token"},
      {"nobody listening",
       {"--to", To(), (dir_ / "hello.json").string()},
       1,
       "orv-player push: no answer from the push channel"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = Push(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.error)) << c.name;
    // Exactly one newline means one complete line, so neither a usage text nor a second error may
    // follow the message.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
  }

  // A player cannot listen where another one does.
  auto player = StartDemo();
  // The first player must own the socket before the second starts, or the second could win it and
  // the roles would be swapped.
  ASSERT_TRUE(WaitForLog(*player, "PushChannel listening on"));
  // Data and cache folders differ from the first player's, which leaves the socket as the one
  // thing the two share.
  const ProcessResult second = orv::test::RunProcess(
      "timeout", {kRunLimitSeconds, ORV_PLAYER_EXE, "--package", ORV_DEMO_DIR "/package", "--platform", "linux",
                  "--data", (dir_ / "data2").string(), "--cache", (dir_ / "cache2").string(), "--push-listen", To()});
  EXPECT_EQ(second.exitCode, 2);
  EXPECT_THAT(second.err, HasSubstr("another program listens there"));
  // The failed attempt must not disturb the player that was already listening.
  EXPECT_EQ(player->Finish().exitCode, 0);
}

}  // namespace
