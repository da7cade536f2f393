// Cloud messaging end to end: a script table served by a
// LuaCloudMessagingBehaviour, the Firebase solution, and messages sent over
// HTTP to the push channel on a Unix socket.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "binding/binding.h"
#include "engine/destroy.h"
#include "engine/game_object.h"
#include "exposure/GameGenConfig.h"
#include "platform/FirebaseCloudMessagingSolution.h"
#include "platform/LuaCloudMessagingBehaviour.h"
#include "push_test_support.h"

namespace {

using engine::LogLevel;
using orv::push::DependencyStatus;
using orv::push::PushReply;
using orv::push::PushServiceSettings;
using orv::push::TaskOutcome;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Every call the behaviour makes on the table, as "Function:arguments".
constexpr const char* kScript = R"lua(
calls = {}
local function note(text) calls[#calls + 1] = text end
cm = {}
function cm:Awake() note("Awake") end
function cm:OnCloudMessagingInitializationResult(state, msg) note("init:" .. state .. ":" .. msg) end
function cm:OnCloudTokenReceived(name, token) note("token:" .. name .. ":" .. token) end
function cm:OnCloudMessageReceived(name, msg)
  note("message:" .. name .. ":" .. (msg == nil and "nil" or "[" .. msg .. "]"))
end
function cm:OnDestroy() note("OnDestroy:" .. behaviour:GetSolutionState()) end
holder = Engine.GameObject("push")
behaviour = LuaCloudMessagingBehaviour.Create(holder, cm)
)lua";

// Drives the behaviour from Lua and reads the results back from the script's global calls list. A
// test runs a chunk through Lua(), plays frames until the list holds the entry it waits for, then
// compares the list, the captured log and the channel's own counters. The base fixture supplies
// the channel and the player, so results turn up only while a test plays frames.
class CloudMessagingTest : public push_test::PushChannelTest {
 protected:
  void SetUp() override {
    // The base goes first: it resets the engine and installs the push channel, and the script run
    // below already creates a game object.
    PushChannelTest::SetUp();
    env_ = binding::LuaEnv::Create();
    GameGenConfig::SetUpEnvironment(env_);
    // Running the script creates the behaviour, which calls Awake at once, so "Awake" is the first
    // entry in every test's call list. The globals calls, holder and behaviour stay set for the
    // later chunks.
    env_->DoString(kScript, "=cm");
  }
  void TearDown() override {
    // The fixture gives up the Lua environment while the channel and the engine still stand; the
    // base then uninstalls the channel and resets the engine.
    env_.reset();
    PushChannelTest::TearDown();
  }

  binding::LuaResults Lua(const std::string& code) { return env_->DoString(code, "=test"); }
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    const auto list = Lua("return calls").at(0).As<binding::LuaTable>();
    // Lua lists count from 1, so the loop runs from 1 up to and including the length.
    for (lua_Integer i = 1; i <= list.Length(); ++i) calls.push_back(list.GetAt(i)->As<std::string>());
    return calls;
  }
  std::size_t CountCalls(const std::string& prefix) {
    std::size_t n = 0;
    // Each comparison adds 0 or 1. Prefixes such as "token:" match whatever name and text follow,
    // so tests can count calls without knowing the token.
    for (const auto& call : Calls()) n += call.starts_with(prefix);
    return n;
  }
  // The state as its number. The tests here meet -1 with no solution held, 1 after failed
  // dependencies, 2 while checking and 4 once initialised.
  int State() { return Lua("return behaviour:GetSolutionState()").at(0).As<int>(); }
  void InitAndWait() {
    ASSERT_TRUE(Lua("return behaviour:CheckAndInitCloudMessaging('Firebase')").at(0).As<bool>());
    // The token is the last step of a successful start: the init result is noted before it.
    // Waiting for the token therefore means both entries are in the list when this returns.
    FramesUntil([&] { return CountCalls("token:") == 1; }, "the first token");
  }

  orv::test::LogCapture log_;
  std::shared_ptr<binding::LuaEnv> env_;
};

// Walks one behaviour through a refused name, a good one and a repeat. "firebase" differs from
// "Firebase" only in case and must leave the behaviour without a solution.
TEST_F(CloudMessagingTest, TheSolutionIsChosenByItsExactName) {
  EXPECT_THAT(Calls(), ElementsAre("Awake"));
  EXPECT_FALSE(Lua("return behaviour:CheckAndInitCloudMessaging('firebase')").at(0).As<bool>());
  EXPECT_TRUE(
      log_.Has(LogLevel::Warning, "LuaCloudMessagingBehaviour.CheckAndInitCloudMessaging firebase is not available"));
  EXPECT_EQ(State(), -1);
  // Name and token are compared with nil inside Lua, so one boolean comes back and no nil has to
  // be converted to a C++ string.
  EXPECT_TRUE(
      Lua("return behaviour:GetSolutionName() == nil and behaviour:GetSolutionToken() == nil").at(0).As<bool>());

  // No solution was held, so the right name still works; the result does not wait.
  EXPECT_TRUE(Lua("return behaviour:CheckAndInitCloudMessaging('Firebase')").at(0).As<bool>());
  // The expected number is read from the script's own enum table, which also checks that scripts
  // see the same value as the behaviour reports. No frame has run yet, so the check is still open.
  EXPECT_EQ(State(), Lua("return CloudMessagingSolutionState.CHECKING").at(0).As<int>());
  EXPECT_FALSE(Lua("return behaviour:IsInitialized()").at(0).As<bool>());
  EXPECT_EQ(Lua("return behaviour:GetSolutionName()").at(0).As<std::string>(), "Firebase");
  EXPECT_TRUE(log_.Has(LogLevel::Info, "FirebaseCloudMessagingSolution.InitSolution"));

  FramesUntil([&] { return CountCalls("token:") == 1; }, "the token");
  EXPECT_THAT(Calls(),
              ElementsAre("Awake", "init:4:Firebase Messaging Initialized", "token:Firebase:" + channel_->Token()));
  EXPECT_TRUE(Lua("return behaviour:IsInitialized()").at(0).As<bool>());
  EXPECT_EQ(Lua("return behaviour:GetSolutionToken()").at(0).As<std::string>(), channel_->Token());
  EXPECT_TRUE(log_.Has(LogLevel::Info, "Firebase Messaging Initialized"));
  // The permission request ends separately from the token, so its log line gets its own wait
  // before the exact text is checked.
  FramesUntil([&] { return log_.HasSubstring("InitializeFirebase RequestPermissionAsync"); }, "the permission line");
  EXPECT_TRUE(log_.Has(LogLevel::Info, "InitializeFirebase RequestPermissionAsync IsCompleted"));

  // Held once, initialised once.
  EXPECT_TRUE(Lua("return behaviour:CheckAndInitCloudMessaging('Firebase')").at(0).As<bool>());
  // A repeated initialisation would need frames to report back, so a few are played before the
  // count is taken; without them the count would be 1 either way.
  Frames(3);
  EXPECT_EQ(CountCalls("init:"), 1u);
}

// Sends four messages and compares both what the script got and what was logged. The script
// receives only the data part; title, body and channel id show up in the log line alone.
TEST_F(CloudMessagingTest, MessagesReachTheScriptAsTheirDataText) {
  InitAndWait();
  struct Case {
    std::string members;
    std::string call;
    std::string logLine;
  };
  // The square brackets in the expected calls come from the script's note, not from the message. A
  // message without data arrives as nil, an empty data map arrives as an empty string and so reads
  // "[]", and {"k": "v"} reads [{"k":"v"}], with the spaces gone. The second case also carries an
  // unknown member, which changes nothing.
  const std::vector<Case> cases = {
      {R"("notification": {"title": "Hi", "body": "There"}, "android": {"notification": {"channel_id": "news"}})",
       "message:Firebase:nil",
       "FirebaseCloudMessagingSolution OnMessageReceived =>\ntitle:Hi\nbody:There\nchannelId:news\nrawData:\ndata:"},
      {R"("notification": {"title": "Two"}, "data": {"score": "1", "who": "a \"b\""}, "unknown": [1, {"x": 2}])",
       R"(message:Firebase:[{"score":"1","who":"a \"b\""}])",
       "FirebaseCloudMessagingSolution OnMessageReceived =>\ntitle:Two\nbody:\nchannelId:\nrawData:\n"
       R"(data:{"score":"1","who":"a \"b\""})"},
      {R"("notification": {"body": "empty map"}, "data": {})", "message:Firebase:[]",
       "FirebaseCloudMessagingSolution OnMessageReceived =>\ntitle:\nbody:empty map\nchannelId:\nrawData:\ndata:"},
      {R"("data": {"k": "v"})", R"(message:Firebase:[{"k":"v"}])",
       "FirebaseCloudMessagingSolution OnMessageReceived =>\ntitle:\nbody:\nchannelId:\nrawData:\n"
       R"(data:{"k":"v"})"},
  };
  // Starts from the calls already made (Awake, the init result and the token), so that the final
  // comparison covers the whole list: three entries plus four messages.
  std::vector<std::string> expected = Calls();
  for (const Case& c : cases) {
    const PushReply reply = Post(Message(c.members));
    EXPECT_EQ(reply.httpStatus, 200) << reply.body;
    EXPECT_THAT(reply.body, HasSubstr(R"({"name":"projects/orv/messages/)"));
    expected.push_back(c.call);
  }
  // All four are posted before any frame is played for them, so the comparison below also shows
  // that waiting messages keep their order.
  FramesUntil([&] { return CountCalls("message:") == cases.size(); }, "every message");
  EXPECT_EQ(Calls(), expected) << "in the order sent";
  for (const Case& c : cases) EXPECT_TRUE(log_.Has(LogLevel::Info, c.logLine)) << c.logLine;
}

// The channel holds what comes before the script subscribes, as the
// service does for an app that starts on a notification.
TEST_F(CloudMessagingTest, AMessageSentBeforeSubscribingWaitsForTheSubscriber) {
  EXPECT_EQ(Post(Message(R"("data": {"early": "yes"})")).httpStatus, 200);
  // Frames alone must not use the message up: with no handler subscribed it stays pending, and the
  // count below is still 1.
  Frames(3);
  EXPECT_EQ(channel_->PendingCount(), 1u);
  InitAndWait();
  FramesUntil([&] { return CountCalls("message:") == 1; }, "the early message");
  EXPECT_THAT(Calls(), ::testing::Contains(R"(message:Firebase:[{"early":"yes"}])"));
}

// Runs the solution directly, without a behaviour or script, once for each way the permission task
// can end. The outcome is a static setting, so it is set before InitSolution; the fixture puts it
// back to Completed afterwards.
TEST_F(CloudMessagingTest, ThePermissionRequestEndsInOneOfThreeLines) {
  const std::vector<std::pair<TaskOutcome, std::string>> cases = {
      {TaskOutcome::Canceled, "InitializeFirebase RequestPermissionAsync IsCanceled"},
      {TaskOutcome::Faulted, "InitializeFirebase RequestPermissionAsync IsFaulted"},
      {TaskOutcome::Completed, "InitializeFirebase RequestPermissionAsync IsCompleted"},
  };
  for (const auto& [outcome, line] : cases) {
    PushServiceSettings::permissionOutcome = outcome;
    auto solution = std::make_shared<FirebaseCloudMessagingSolution>();
    std::vector<int> states;
    // All passes share one log. Without the clearing, the wait below would be met at once by the
    // previous pass's permission line.
    log_.sink().Clear();
    solution->InitSolution(
        nullptr, [&](CloudMessagingSolutionState s, const std::string&) { states.push_back(static_cast<int>(s)); });
    FramesUntil([&] { return log_.HasSubstring("InitializeFirebase RequestPermissionAsync"); }, line);
    // Two more frames give a second permission line the chance to appear before the lines are
    // counted.
    Frames(2);
    std::size_t permissionLines = 0;
    for (const auto& info : log_.Infos()) permissionLines += info.starts_with("InitializeFirebase RequestPermission");
    EXPECT_EQ(permissionLines, 1u) << line;
    EXPECT_TRUE(log_.Has(LogLevel::Info, line));
    // Whatever the answer, the solution stays initialised.
    EXPECT_EQ(solution->GetSolutionState(), CloudMessagingSolutionState::INITIALIZED);
    EXPECT_THAT(states, ElementsAre(4));
    // Shutting down removes this pass's handlers from the shared channel before the next solution
    // subscribes.
    solution->OnDestroy();
  }
}

TEST_F(CloudMessagingTest, FailedDependenciesAreReportedOnceAndNothingArrives) {
  // Set before the init call, because the check takes its answer from this static setting. The
  // fixture resets it before and after each test.
  PushServiceSettings::dependencyStatus = DependencyStatus::UnavailableOther;
  ASSERT_TRUE(Lua("return behaviour:CheckAndInitCloudMessaging('Firebase')").at(0).As<bool>());
  FramesUntil([&] { return CountCalls("init:") == 1; }, "the init result");
  EXPECT_THAT(Calls(), ElementsAre("Awake", "init:1:Firebase could not resolve all Firebase dependencies"));
  EXPECT_TRUE(log_.Has(LogLevel::Info, "Firebase could not resolve all Firebase dependencies"));
  EXPECT_EQ(State(), 1);
  // After a failed check neither the message handler nor the token handler is added, which is why
  // the message posted below is accepted with 200 yet never reaches the script.
  EXPECT_EQ(channel_->HandlerCount(), 0u);

  // No second try, even with the service back.
  PushServiceSettings::dependencyStatus = DependencyStatus::Available;
  EXPECT_TRUE(Lua("return behaviour:CheckAndInitCloudMessaging('Firebase')").at(0).As<bool>());
  EXPECT_EQ(Post(Message(R"("data": {"k": "v"})")).httpStatus, 200);
  // Gives a wrongly repeated check, or a wrongly delivered message, time to show itself before the
  // three counts.
  Frames(5);
  EXPECT_EQ(CountCalls("init:"), 1u);
  EXPECT_EQ(CountCalls("message:"), 0u);
  EXPECT_EQ(CountCalls("token:"), 0u);
}

TEST_F(CloudMessagingTest, ASecondInitWhileCheckingIsLoggedAndGetsNoCallback) {
  auto solution = std::make_shared<FirebaseCloudMessagingSolution>();
  std::vector<std::string> results;
  // Makes a callback that writes down who asked, the state and the text, as in "first:4:Firebase
  // Messaging Initialized". The inner lambda copies who because that parameter is gone once record
  // returns; results is held by reference and must outlive the callbacks.
  auto record = [&](const char* who) {
    return [&, who](CloudMessagingSolutionState s, const std::string& msg) {
      results.push_back(std::string(who) + ":" + std::to_string(static_cast<int>(s)) + ":" + msg);
    };
  };
  EXPECT_EQ(solution->GetSolutionState(), CloudMessagingSolutionState::NOT_READY);
  solution->InitSolution(nullptr, record("first"));
  EXPECT_EQ(solution->GetSolutionState(), CloudMessagingSolutionState::CHECKING);
  solution->InitSolution(nullptr, record("second"));
  EXPECT_TRUE(
      log_.Has(LogLevel::Info,
               "FirebaseCloudMessagingSolution.InitSolution currentState == CloudMessagingSolutionState.CHECKING"));
  FramesUntil([&] { return !results.empty(); }, "the first request's result");
  // The second request would have reported by now if its callback had been kept; the list must
  // still hold the first result alone.
  Frames(3);
  EXPECT_THAT(results, ElementsAre("first:4:Firebase Messaging Initialized"));
  EXPECT_EQ(channel_->HandlerCount(), 2u) << "one message and one token handler";
  // Asked again once initialised, it checks again but subscribes only once.
  solution->InitSolution(nullptr, record("third"));
  FramesUntil([&] { return results.size() == 2; }, "the third request's result");
  EXPECT_EQ(results.back(), "third:4:Firebase Messaging Initialized");
  EXPECT_EQ(channel_->HandlerCount(), 2u);
  solution->OnDestroy();
  EXPECT_EQ(solution->GetSolutionState(), CloudMessagingSolutionState::NONE);
  EXPECT_EQ(channel_->HandlerCount(), 0u);
  EXPECT_EQ(solution->GetSolutionToken(), channel_->Token()) << "the token stays after shutdown";
}

TEST_F(CloudMessagingTest, DestroyingTheObjectTellsTheScriptFirstThenUnsubscribes) {
  InitAndWait();
  EXPECT_EQ(channel_->HandlerCount(), 2u);
  Lua("Engine.Object.Destroy(holder)");
  // Destroy is given a frame before the results are read, while the DestroyImmediate in the next
  // test is checked with no frame in between.
  Frames(1);
  // The script's OnDestroy saw the solution still initialised (4): the
  // handlers went after it.
  EXPECT_EQ(Calls().back(), "OnDestroy:4");
  EXPECT_EQ(channel_->HandlerCount(), 0u);

  std::string error;
  // The channel is used on after its subscriber has gone. A new token and a new message both come
  // about, but the script's counts stay at the one token from the start and no message.
  ASSERT_TRUE(channel_->RefreshToken(&error)) << error;
  EXPECT_EQ(Post(Message(R"("data": {"late": "1"})")).httpStatus, 200);
  Frames(5);
  EXPECT_EQ(CountCalls("token:"), 1u);
  EXPECT_EQ(CountCalls("message:"), 0u);
  EXPECT_EQ(channel_->PendingCount(), 1u) << "kept for a later subscriber";
}

// Destroyed while its dependency check still runs: the late check result
// must neither subscribe nor call the script.
TEST_F(CloudMessagingTest, DestroyedWhileCheckingNeverSubscribes) {
  ASSERT_TRUE(Lua("return behaviour:CheckAndInitCloudMessaging('Firebase')").at(0).As<bool>());
  Lua("Engine.Object.DestroyImmediate(holder)");
  // 2 is the checking state: no frame has run since the init call, so the script's OnDestroy still
  // sees the check open.
  EXPECT_EQ(Calls().back(), "OnDestroy:2");
  // Long enough for the open check to finish and be dropped; the assertions below are about what
  // did not happen.
  Frames(10);
  EXPECT_EQ(CountCalls("init:"), 0u);
  EXPECT_EQ(channel_->HandlerCount(), 0u);
  EXPECT_FALSE(log_.Has(LogLevel::Info, "Firebase Messaging Initialized"));
}

// Follows a token through its whole life: a refresh that names the wrong token is refused, the
// right one yields a new token, the script hears of it, the old token stops working, and the new
// one survives a restart.
TEST_F(CloudMessagingTest, ARefreshHandsOutANewTokenKeptForTheNextStart) {
  InitAndWait();
  const std::string old = channel_->Token();
  const PushReply refused = Post(R"({"token": "not-it"})", "tokens:refresh");
  EXPECT_EQ(refused.httpStatus, 404) << refused.body;

  const PushReply refreshed = Post(R"({"token": ")" + old + "\"}", "tokens:refresh");
  ASSERT_EQ(refreshed.httpStatus, 200) << refreshed.body;
  const std::string fresh = channel_->Token();
  EXPECT_NE(fresh, old);
  EXPECT_EQ(refreshed.body, R"({"token":")" + fresh + "\"}");
  FramesUntil([&] { return CountCalls("token:") == 2; }, "the new token");
  EXPECT_EQ(Calls().back(), "token:Firebase:" + fresh);
  EXPECT_EQ(Lua("return behaviour:GetSolutionToken()").at(0).As<std::string>(), fresh);

  // The old token no longer addresses this device.
  const PushReply stale = Post(R"({"message": {"token": ")" + old + R"(", "data": {"k": "v"}}})");
  EXPECT_EQ(stale.httpStatus, 404);
  EXPECT_THAT(stale.body, HasSubstr("NOT_FOUND"));

  // Kept in the data folder, readable by the app only, and used again at the next start.
  const auto file = dir_ / "data" / "OrvPushToken.txt";
  EXPECT_EQ(orv::test::ReadFile(file), fresh);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask leaves only the permission bits, since st_mode also holds the file type. 0600 is read
  // and write for the owner and nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Plays a restart: the service is uninstalled and the channel closed before another opens on the
  // same socket path and data folder, because a path that still has a listener is refused. The new
  // channel is not installed; only its token is read.
  orv::push::PushMessagingService::Install(nullptr);
  channel_->Close();
  channel_.reset();
  OpenChannel();
  EXPECT_EQ(channel_->Token(), fresh);
}

}  // namespace
