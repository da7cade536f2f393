// The push channel against bad and excessive input: every bad request gets
// the API's error answer and an error line, nothing of it is delivered, and a
// flood is held off without holding up frames.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/push/PushAddress.h"
#include "push_test_support.h"

namespace {

using orv::push::PushAddress;
using orv::push::PushChannel;
using ::testing::HasSubstr;

// Subscribes a plain handler to the channel before each test, so a message waits only for a frame
// and not for a subscriber. The handler fills the list and the counter without a lock, which
// relies on deliveries being made in the frames that the test thread plays.
class PushInputTest : public push_test::PushChannelTest {
 protected:
  void SetUp() override {
    PushChannelTest::SetUp();
    channel_->AddMessageReceived([this](const void*, const orv::push::MessageReceivedEventArgs& e) {
      delivered_.push_back(e.Message);
      ++deliveredThisFrame_;
    });
  }
  std::vector<orv::push::PushMessage> delivered_;
  std::size_t deliveredThisFrame_ = 0;
};

// Each case is a complete HTTP request with a faulty body, so what is tested is the check of the
// JSON and its fields. Faulty HTTP has its own test below.
TEST_F(PushInputTest, BadRequestsAreAnsweredLoggedAndNeverDelivered) {
  struct Case {
    std::string name;
    std::string body;
    long status;
    std::string error;  // in the error line and the answer
  };
  // Most cases carry the real token so that they get past the token check and fail at the fault
  // they are named for.
  const std::string token = channel_->Token();
  // Some faults are made by size or bytes. Forty open brackets go past the 16 levels allowed, and
  // 9000 letters past the 8192 bytes. In the text that is not UTF-8, the byte C3 announces a
  // second byte in the range 80 to BF, but 28 follows.
  const std::vector<Case> cases = {
      {"malformed JSON", R"({"message": {"token": )", 400, "malformed JSON"},
      {"not an object", R"(["message"])", 400, "the body must be a JSON object"},
      {"no message", R"({"msg": {}})", 400, "the body has no message"},
      {"wrong token", R"({"message": {"token": "someone-else", "data": {"k": "v"}}})", 404,
       "the message's token is not this device's"},
      {"no token", R"({"message": {"data": {"k": "v"}}})", 400, "message.token is missing"},
      {"a topic", R"({"message": {"topic": "news"}})", 400, "only messages to a device token"},
      {"a number in data", R"({"message": {"token": ")" + token + R"(", "data": {"score": 1}}})", 400,
       "message.data.score must be a string"},
      {"a key twice", R"({"message": {"token": ")" + token + R"(", "data": {"k": "1", "k": "2"}}})", 400,
       "holds the key k twice"},
      {"a title that is not text", R"({"message": {"token": ")" + token + R"(", "notification": {"title": 7}}})", 400,
       "message.notification.title must be a string"},
      {"deep nesting",
       R"({"message": {"token": ")" + token + R"(", "x": )" + std::string(40, '[') + std::string(40, ']') + "}}", 400,
       "nesting deeper than 16 levels"},
      {"not UTF-8", "{\"message\": {\"token\": \"" + token + "\", \"data\": {\"k\": \"\xC3\x28\"}}}", 400,
       "malformed JSON"},
      {"oversized", Message(R"("data": {"big": ")" + std::string(9000, 'x') + "\"}"), 413,
       "the request is larger than 8192 bytes"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case, so that the count of exactly one error line below belongs to
    // this request alone.
    orv::test::LogCapture log;
    const push_test::PushReply reply = Post(c.body);
    EXPECT_EQ(reply.httpStatus, c.status) << c.name << ": " << reply.body;
    // For an oversized request only the error line is checked for the reason; its answer has to
    // match just the general error form below.
    if (c.status != 413) {
      EXPECT_THAT(reply.body, HasSubstr(c.error)) << c.name;
    }
    EXPECT_THAT(reply.body, HasSubstr(R"({"error":{"code":)")) << c.name;
    const auto errors = log.Errors();
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_THAT(errors[0], HasSubstr("PushChannel Receive path[/v1/projects/orv/messages:send] error[")) << c.name;
    EXPECT_THAT(errors[0], HasSubstr(c.error)) << c.name;
    EXPECT_THAT(errors[0], ::testing::Not(HasSubstr(token))) << "the token is never logged";
  }
  // Bad requests were only answered so far; frames must run before an empty list proves that none
  // was queued for delivery.
  Frames(5);
  EXPECT_TRUE(delivered_.empty());
  EXPECT_EQ(channel_->PendingCount(), 0u);

  // The channel still takes a good message after all that.
  EXPECT_EQ(Post(Message(R"("data": {"k": "v"})")).httpStatus, 200);
  FramesUntil([&] { return delivered_.size() == 1; }, "the good message");
}

// Writes raw bytes, since a proper client would not send most of these. Raw reads until the
// channel closes the connection, so getting an answer back at all shows that the close happened.
TEST_F(PushInputTest, BadHttpIsAnsweredAndTheConnectionClosed) {
  const std::string send = "/v1/projects/orv/messages:send";
  struct Case {
    std::string name;
    std::string bytes;
    std::string statusLine;
  };
  // The limits must act before a whole request is in: the case with the huge length sends no body,
  // and the chunked one never sends its closing chunk. Chunk sizes are hexadecimal, so 3000
  // announces 12288 bytes, matching the 0x3000 letters and exceeding 8192.
  const std::vector<Case> cases = {
      {"not HTTP", "hello there\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"GET", "GET " + send + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"an unknown path", "POST /v1/projects/orv/other HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}",
       "HTTP/1.1 404 Not Found"},
      {"a project id that is not one", "POST /v1/projects/../x/messages:send HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}",
       "HTTP/1.1 404 Not Found"},
      {"a length over the limit", "POST " + send + " HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n",
       "HTTP/1.1 413 Payload Too Large"},
      {"chunks over the limit",
       "POST " + send + " HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3000\r\n" + std::string(0x3000, 'x') + "\r\n",
       "HTTP/1.1 413 Payload Too Large"},
      {"huge headers", "POST " + send + " HTTP/1.1\r\nX-Filler: " + std::string(9000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
  };
  for (const Case& c : cases) {
    orv::test::LogCapture log;
    const std::string answer = Raw(c.bytes);
    EXPECT_TRUE(answer.starts_with(c.statusLine)) << c.name << ": " << answer;
    EXPECT_EQ(log.Errors().size(), 1u) << c.name;
  }
  Frames(3);
  EXPECT_TRUE(delivered_.empty());
}

// Two messages in one write, and a keep-alive connection used twice: each
// request is answered in turn.
TEST_F(PushInputTest, PipelinedRequestsAreEachAnswered) {
  // Builds one whole request by hand. Content-Length must be the exact body size, because the
  // channel finds the start of the next request in the same write by it.
  auto request = [&](const std::string& value) {
    const std::string body = Message(R"("data": {"n": ")" + value + "\"}");
    return "POST /v1/projects/orv/messages:send HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  };
  const std::string last = request("3");
  // Puts a Connection: close header before the blank line that ends the headers. Without it the
  // connection would stay open after the third answer and Raw would go on reading. The body is
  // untouched, so its length still holds.
  const std::string closing =
      last.substr(0, last.find("\r\n\r\n")) + "\r\nConnection: close" + last.substr(last.find("\r\n\r\n"));
  const std::string answer = Raw(request("1") + request("2") + closing);
  std::size_t answers = 0;
  // Counts the status lines; moving on by one character after each find keeps the search from
  // finding the same one again.
  for (std::size_t at = 0; (at = answer.find("HTTP/1.1 200 OK", at)) != std::string::npos; ++at) ++answers;
  EXPECT_EQ(answers, 3u) << answer;
  FramesUntil([&] { return delivered_.size() == 3; }, "three messages");
  for (std::size_t i = 0; i < delivered_.size(); ++i)
    EXPECT_EQ(delivered_[i].Data->at(0).second, std::to_string(i + 1)) << "in the order sent";
}

// The same fixture with small limits, so that a test can fill the inbox and use up the error lines
// with few requests. The channel is opened from SetUp, not from a constructor, so this override is
// the one that gets called.
class PushFloodTest : public PushInputTest {
 protected:
  push_test::PushChannelLimits Limits() const override {
    push_test::PushChannelLimits limits;
    limits.maxPending = 16;
    limits.maxDeliveriesPerFrame = 4;
    limits.maxErrorLinesPerSecond = 5;
    return limits;
  }
};

// With no frame played, the inbox fills to its bound and further senders
// are told to retry; the refusals are logged a few lines a second, the rest
// counted.
TEST_F(PushFloodTest, AFullInboxRefusesAndThrottlesItsErrorLines) {
  orv::test::LogCapture log;
  int accepted = 0, refused = 0;
  // Twelve posts more than the inbox holds. No frame is played in the loop, so nothing leaves the
  // inbox: posts 0 to 15 are accepted and 16 to 27 get 429.
  for (int i = 0; i < 16 + 12; ++i) {
    const long status = Post(Message(R"("data": {"n": ")" + std::to_string(i) + "\"}")).httpStatus;
    accepted += status == 200;
    refused += status == 429;
  }
  EXPECT_EQ(accepted, 16);
  EXPECT_EQ(refused, 12);
  EXPECT_EQ(channel_->PendingCount(), 16u);
  const auto errors = log.Errors();
  // Twelve refusals against a limit of 5 lines a second: five are written and the other 7 are only
  // counted, which is the number the line after Close must give.
  ASSERT_EQ(errors.size(), 5u);
  EXPECT_THAT(errors[0], HasSubstr("16 messages wait for delivery; the sender must retry later"));
  // At 4 deliveries a frame, the 16 messages need at least four frames. First and last must be "0"
  // and "15", the order in which they were sent.
  FramesUntil([&] { return delivered_.size() == 16; }, "the accepted messages");
  EXPECT_EQ(delivered_.front().Data->at(0).second, "0");
  EXPECT_EQ(delivered_.back().Data->at(0).second, "15");
  channel_->Close();
  EXPECT_TRUE(log.Has(engine::LogLevel::Error, "PushChannel left out 7 more error lines"));
}

// Four senders post as fast as they can while the main thread plays frames.
// Frames go on throughout, no frame delivers more than its share, the inbox
// stays within its bound, and every message the channel accepted arrives
// exactly once while the others were told to retry.
TEST_F(PushFloodTest, AFloodIsHeldOffWhileFramesGoOn) {
  constexpr int kSenders = 4;
  constexpr int kPerSender = 150;
  // Shared between the senders and the main thread, hence atomic. running starts at the full
  // number of senders, so the frame loop below cannot end before the threads have started.
  std::atomic<int> accepted{0}, refused{0}, other{0}, running{kSenders};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    // s is copied, since the loop changes it while the threads run. Each id is s * 150 + i, so
    // sender 2's sixth message is 305 and no two messages share an id.
    senders.emplace_back([&, s] {
      for (int i = 0; i < kPerSender; ++i) {
        std::string error;
        // Uses the client directly instead of Post, so that a request without any reply is counted
        // in other, which must end at 0.
        const auto reply = orv::push::PostToChannel(
            channel_->address(), "messages:send",
            Message(R"("data": {"id": ")" + std::to_string(s * kPerSender + i) + "\"}"), {}, &error);
        if (reply && reply->httpStatus == 200)
          ++accepted;
        else if (reply && reply->httpStatus == 429)
          ++refused;
        else
          ++other;
      }
      --running;
    });
  }
  int framesDuringFlood = 0;
  std::size_t mostInOneFrame = 0, mostPending = 0;
  while (running.load() > 0) {
    // Set back before every single frame, so that the largest value seen is the most that one
    // frame delivered.
    deliveredThisFrame_ = 0;
    Frames(1);
    ++framesDuringFlood;
    mostInOneFrame = std::max(mostInOneFrame, deliveredThisFrame_);
    mostPending = std::max(mostPending, channel_->PendingCount());
  }
  // After the join accepted no longer changes, so the wait below has a fixed goal.
  for (auto& t : senders) t.join();
  FramesUntil([&] { return static_cast<int>(delivered_.size()) == accepted.load(); }, "every accepted message");
  // A message delivered twice would come after the goal was reached, so a few more frames are
  // played before the final count.
  Frames(3);

  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(accepted.load() + refused.load(), kSenders * kPerSender);
  EXPECT_GE(framesDuringFlood, 5) << "frames went on during the flood";
  EXPECT_LE(mostInOneFrame, 4u);
  EXPECT_LE(mostPending, 16u);
  EXPECT_EQ(static_cast<int>(delivered_.size()), accepted.load());
  std::vector<std::string> ids;
  for (const auto& m : delivered_) ids.push_back(m.Data->at(0).second);
  // Sorting puts equal ids next to each other, where adjacent_find sees them. The order is that of
  // text, not of numbers, which does not matter here.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "no message twice";
}

TEST_F(PushFloodTest, ConnectionsBeyondTheLimitAreClosed) {
  // Idle connections held open up to the limit; the next one is closed at once.
  std::vector<int> held;
  for (int i = 0; i < 32; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the copy stops one byte short of the field, so the path stays
    // null-terminated.
    channel_->address().path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    held.push_back(fd);
  }
  orv::test::LogCapture log;
  // Repeated because connect can succeed before the channel has taken the connection in; the idle
  // ones may not all be counted at the first try. A refused connection gets no HTTP answer, so the
  // client returns no reply.
  FramesUntil(
      [&] {
        std::string error;
        const auto reply = orv::push::PostToChannel(channel_->address(), "messages:send", Message(""), {}, &error);
        return !reply;
      },
      "a refused connection");
  EXPECT_TRUE(log.HasSubstring("connections at once; closed]"));
  for (const int fd : held) ::close(fd);
  // The channel needs a moment to notice that the idle connections have gone, so posts are tried
  // until one is accepted.
  FramesUntil(
      [&] {
        std::string error;
        const auto reply =
            orv::push::PostToChannel(channel_->address(), "messages:send", Message(R"("data": {})"), {}, &error);
        return reply && reply->httpStatus == 200;
      },
      "a connection once the others closed");
}

TEST(PushAddressTest, AddressesAreLoopbackPortsOrSocketPaths) {
  struct Case {
    std::string text;
    std::string parsed;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"7070", "127.0.0.1:7070"},
      {"127.0.0.1:0", "127.0.0.1:0"},
      {"localhost:80", "127.0.0.1:80"},
      {"[::1]:9000", "[::1]:9000"},
      {"unix:/tmp/p.sock", "unix:/tmp/p.sock"},
      {"./p.sock", "unix:./p.sock"},
      {"0.0.0.0:7070", ""},
      {"192.168.1.2:7070", ""},
      {"example.com:80", ""},
      {"70000", ""},
      {"port", ""},
      {"unix:", ""},
      {"unix:/" + std::string(200, 'a'), ""},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto address = orv::push::PushAddress::Parse(c.text, &error);
    if (c.parsed.empty()) {
      EXPECT_FALSE(address) << c.text;
      EXPECT_FALSE(error.empty()) << c.text;
    } else {
      ASSERT_TRUE(address) << c.text << ": " << error;
      EXPECT_EQ(address->ToString(), c.parsed);
    }
  }
}

TEST_F(PushInputTest, ALoopbackPortWorksAsASocketDoes) {
  std::string error;
  // Port 0 lets the system choose a free port, so the channel's address() must give the real one,
  // which the post below connects to.
  auto tcp = PushChannel::Open(*PushAddress::Parse("127.0.0.1:0", &error), (dir_ / "data").string(), &error);
  ASSERT_TRUE(tcp) << error;
  EXPECT_NE(tcp->address().port, 0);
  // The shared token matters here: Message() takes it from the fixture's channel, and the TCP
  // channel accepts it only because both use the same data folder.
  EXPECT_EQ(tcp->Token(), channel_->Token()) << "one token per data folder";
  std::vector<std::string> got;
  tcp->AddMessageReceived([&](const void*, const auto& e) { got.push_back(e.Message.Data->at(0).second); });
  const auto reply =
      orv::push::PostToChannel(tcp->address(), "messages:send", Message(R"("data": {"via": "tcp"})"), {}, &error);
  ASSERT_TRUE(reply) << error;
  EXPECT_EQ(reply->httpStatus, 200);
  FramesUntil([&] { return got.size() == 1; }, "the message over TCP");
  EXPECT_EQ(got[0], "tcp");
}

// Opening must not take over a path that is in use, nor replace an ordinary file: the text file
// has to hold its content after the refusal.
TEST_F(PushInputTest, ASocketPathInUseOrNotASocketIsRefused) {
  std::string error;
  EXPECT_FALSE(PushChannel::Open(channel_->address(), (dir_ / "data").string(), &error));
  EXPECT_THAT(error, HasSubstr("another program listens there"));
  orv::test::WriteFile(dir_ / "plain.txt", "keep me");
  EXPECT_FALSE(PushChannel::Open(*PushAddress::Parse("unix:" + (dir_ / "plain.txt").string(), &error),
                                 (dir_ / "data").string(), &error));
  EXPECT_THAT(error, HasSubstr("not a socket"));
  EXPECT_EQ(orv::test::ReadFile(dir_ / "plain.txt"), "keep me");
  // The socket file goes with the channel.
  const std::string path = channel_->address().path;
  channel_->Close();
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
