/*
 * Runs web requests against local servers: one that answers with chosen faults, and an nginx for
 * TLS. A request is sent and then moves on as player frames run, until it is done; only then are
 * its result, error and body compared. Other tests put a recording handler in place of the memory
 * buffer to see the order of its calls, or await the request from a task to see progress,
 * cancellation and errors. ActiveCount shows whether finished, aborted or destroyed requests have
 * been let go.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/web_request.h"
#include "engine_fixture.h"
#include "fault_http_server.h"
#include "frame_loop.h"
#include "nginx_server.h"

namespace orv::test {
namespace {

using engine::WebRequest;
using engine::WebRequestResult;
using Fault = FaultHttpServer::Fault;
using ::testing::HasSubstr;

// Makes a repeatable body in which lost or shifted pieces show. The i / 13 term shifts the letters
// every 13 bytes, so the text repeats after 169 bytes and not after 26. For example, byte 0 is
// 'a', byte 1 is 'h' and byte 13 is (91 + 1) % 26 = 14, 'o'.
std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
  return s;
}

// Gives each test its own fault server and player. Run fails with the URL if the request does not
// finish in the time RunFramesUntil allows, but the assertion leaves only Run, so the test's later
// checks still execute.
class WebRequestTest : public EngineTest {
 protected:
  FaultHttpServer server;
  engine::Player player;

  // Sends the request and runs frames until it is done.
  void Run(const std::shared_ptr<WebRequest>& request) {
    request->Send();
    ASSERT_TRUE(RunFramesUntil(player, [&] { return request->isDone(); })) << request->url();
  }
};

TEST_F(WebRequestTest, AGetKeepsTheBodyInMemoryWithTheResponsesStatusAndHeaders) {
  server.Set("/hello.txt", {.body = "hello, world", .headers = {{"X-Orv", "yes"}}});
  auto request = WebRequest::Get(server.Url("/hello.txt"));
  Run(request);
  EXPECT_EQ(request->result(), WebRequestResult::Success);
  EXPECT_EQ(request->error(), "");
  EXPECT_EQ(request->responseCode(), 200);
  // The server sent "X-Orv": header names are looked up without regard to case.
  EXPECT_EQ(request->GetResponseHeader("x-orv"), "yes");
  EXPECT_EQ(request->downloadHandler()->GetText(), "hello, world");
  EXPECT_EQ(request->downloadedBytes(), 12u);
  EXPECT_FLOAT_EQ(request->downloadProgress(), 1.0f);
  // A finished request no longer counts as active, even while the test still holds it.
  EXPECT_EQ(WebRequest::ActiveCount(), 0u);
}

// One row of the fault table. `timeout` is in seconds, and `cause` need only be part of the error
// text.
struct FailureCase {
  const char* name;
  FaultHttpServer::Route route;
  int timeout;
  WebRequestResult result;
  const char* cause;
};

// A complete HTTP answer with an error status is a ProtocolError; a transfer that breaks off,
// stalls or falls short of its announced length is a ConnectionError. Only the stalled case has a
// one-second limit, because it is the one that has to run into it.
TEST_F(WebRequestTest, EachFaultEndsTheRequestWithAnErrorNamingTheUrlAndTheCause) {
  const std::string body = Pattern(200000);
  const std::vector<FailureCase> cases = {
      {"not found", {.body = body, .fault = Fault::NotFound}, 10, WebRequestResult::ProtocolError, "HTTP 404"},
      {"server error", {.body = body, .fault = Fault::ServerError}, 10, WebRequestResult::ProtocolError, "HTTP 500"},
      {"dropped",
       {.body = body, .fault = Fault::DropMidBody, .faultAt = 50000},
       10,
       WebRequestResult::ConnectionError,
       "Transferred a partial file"},
      {"stalled",
       {.body = body, .fault = Fault::Stall, .faultAt = 1000},
       1,
       WebRequestResult::ConnectionError,
       "Timeout was reached after 1 s"},
      {"length too long",
       {.body = body, .fault = Fault::LengthTooLong},
       10,
       WebRequestResult::ConnectionError,
       "Transferred a partial file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = std::string("/") + c.name;
    // The case names double as paths, and a URL cannot hold a raw space: "length too long" is
    // served at /length-too-long.
    std::replace(path.begin(), path.end(), ' ', '-');
    server.Set(path, c.route);
    // The handler is kept in its own variable so that its data can be checked after the request
    // has failed.
    auto handler = std::make_shared<engine::DownloadHandlerBuffer>();
    auto request = WebRequest::Create(server.Url(path), "GET", handler);
    request->SetTimeout(c.timeout);
    Run(request);
    EXPECT_EQ(request->result(), c.result);
    EXPECT_THAT(request->error(), HasSubstr(c.cause));
    EXPECT_THAT(request->ErrorText(), HasSubstr("GET " + server.Url(path) + ": "));
    // These routes do send the 200000-byte body, so an empty buffer shows that the content of an
    // error answer is dropped and not handed over as data.
    if (c.result == WebRequestResult::ProtocolError) {
      EXPECT_TRUE(handler->data().empty()) << "no error body";
    }
  }
  // Port 1 on the loopback interface normally has no listener, so the connection is refused at
  // once and no server takes part.
  auto refused = WebRequest::Get("http://127.0.0.1:1/nothing");
  Run(refused);
  EXPECT_EQ(refused->result(), WebRequestResult::ConnectionError);
  EXPECT_THAT(refused->error(), HasSubstr("Couldn't connect to server"));
}

// With a Content-Length of 1000 the client stops after 1000 of the 5000 bytes and has no way to
// see that more was meant. The result is therefore a success with a shortened body.
TEST_F(WebRequestTest, ALengthShorterThanTheBodyIsTakenAtItsWordAndRedirectsAreFollowed) {
  const std::string body = Pattern(5000);
  server.Set("/short", {.body = body, .fault = Fault::LengthTooShort, .faultAt = 1000});
  auto shortened = WebRequest::Get(server.Url("/short"));
  Run(shortened);
  EXPECT_EQ(shortened->result(), WebRequestResult::Success);
  EXPECT_EQ(shortened->downloadHandler()->GetText(), body.substr(0, 1000));

  server.Serve("/final", body);
  server.Set("/moved", {.fault = Fault::Redirect, .redirectTo = "/final"});
  auto redirected = WebRequest::Get(server.Url("/moved"));
  Run(redirected);
  EXPECT_EQ(redirected->result(), WebRequestResult::Success);
  // The status is that of the last answer, not of the redirect that led to it.
  EXPECT_EQ(redirected->responseCode(), 200);
  EXPECT_EQ(redirected->downloadHandler()->GetText(), body);
}

TEST_F(WebRequestTest, OnlyHttpAndHttpsAreFetchedAlsoAfterARedirect) {
  TempDir dir;
  // The file exists and has content, so an empty body below means that the scheme was refused and
  // not that the file was missing.
  WriteFile(dir / "secret", "local file");
  auto local = WebRequest::Get("file://" + (dir / "secret").string());
  Run(local);
  EXPECT_EQ(local->result(), WebRequestResult::ConnectionError);
  EXPECT_THAT(local->error(), HasSubstr("Unsupported protocol"));

  // The first hop is plain HTTP and allowed, so the scheme has to be checked again for the
  // redirect's target. Only failure and an empty body are required here, not a certain kind of
  // error.
  server.Set("/to-file", {.fault = Fault::Redirect, .redirectTo = "file://" + (dir / "secret").string()});
  auto redirected = WebRequest::Get(server.Url("/to-file"));
  Run(redirected);
  EXPECT_NE(redirected->result(), WebRequestResult::Success);
  EXPECT_EQ(redirected->downloadHandler()->GetText(), "");
}

// Records the calls a streaming handler receives.
class RecordingHandler : public engine::DownloadHandler {
 public:
  using engine::DownloadHandler::DownloadHandler;
  std::vector<std::string> calls;
  std::vector<std::size_t> pieces;
  std::string body;
  // Number of pieces to accept before refusing; a negative value means no refusal. With 1, the
  // first piece is stored and the second returns false.
  int refuseAfter = -1;
  // How many times ReadyForData says no before the transfer may go on.
  int pausedPolls = 0;

  bool ReceiveResponse(const engine::WebResponseHead& head) override {
    calls.push_back("response " + std::to_string(head.status));
    return true;
  }
  void ReceiveContentLengthHeader(std::uint64_t length) override {
    calls.push_back("length " + std::to_string(length));
  }
  // Only the first `length` bytes of the span are taken. They are copied into `body` at once,
  // since a preallocated buffer is reused for the next piece. Pieces are not entered in `calls`,
  // because their number depends on how the network splits the body.
  bool ReceiveData(std::span<const std::uint8_t> data, std::size_t length) override {
    if (refuseAfter >= 0 && static_cast<int>(pieces.size()) >= refuseAfter) return false;
    pieces.push_back(length);
    body.append(reinterpret_cast<const char*>(data.data()), length);
    return true;
  }
  void CompleteContent() override { calls.push_back("complete"); }
  void AbortContent() override { calls.push_back("abort"); }
  // Counts down on each poll: with 20, twenty polls return false and the next one true. With the
  // default 0 the first poll already returns true, and the counter then stays below zero.
  bool ReadyForData() override { return pausedPolls-- <= 0; }
};

TEST_F(WebRequestTest, AStreamingHandlerGetsHeadersPiecesAndCompletionInOrder) {
  const std::string body = Pattern(300000);
  server.Serve("/big", body);
  // The vector is the handler's preallocated buffer. At 4096 bytes a piece, the 300000-byte body
  // needs at least 74 calls.
  auto handler = std::make_shared<RecordingHandler>(std::vector<std::uint8_t>(4096));
  auto request = WebRequest::Create(server.Url("/big"), "GET", handler);
  Run(request);
  ASSERT_EQ(request->result(), WebRequestResult::Success) << request->error();
  // The exact list also shows that each of these calls came once and that no abort followed.
  EXPECT_THAT(handler->calls, ::testing::ElementsAre("response 200", "length 300000", "complete"));
  EXPECT_EQ(handler->body, body);
  EXPECT_TRUE(std::all_of(handler->pieces.begin(), handler->pieces.end(), [](std::size_t n) { return n <= 4096; }))
      << "pieces go through the preallocated buffer";
  EXPECT_TRUE(handler->isDone());
}

TEST_F(WebRequestTest, AHandlerThatRefusesAPieceAbortsAndOneThatIsBusyPausesTheTransfer) {
  const std::string body = Pattern(100000);
  server.Serve("/body", body);
  auto refusing = std::make_shared<RecordingHandler>();
  // Refusing the second piece, not the first, shows that a transfer already under way can be ended
  // by its handler.
  refusing->refuseAfter = 1;
  auto refused = WebRequest::Create(server.Url("/body"), "GET", refusing);
  Run(refused);
  EXPECT_EQ(refused->result(), WebRequestResult::DataProcessingError);
  EXPECT_EQ(refused->error(), "the download handler refused the data");
  // A refusal ends in AbortContent, so a handler can tell a broken body from a complete one.
  EXPECT_EQ(refusing->calls.back(), "abort");

  auto small = WebRequest::Create(server.Url("/body"), "GET", std::make_shared<engine::DownloadHandlerBuffer>(1000));
  Run(small);
  EXPECT_EQ(small->result(), WebRequestResult::DataProcessingError);
  EXPECT_EQ(small->error(), "body larger than 1000 bytes") << "a memory body is bounded";

  auto busy = std::make_shared<RecordingHandler>();
  // For twenty polls the handler takes no data. The bytes have to wait and arrive afterwards in
  // order, which the comparison of the whole body confirms.
  busy->pausedPolls = 20;
  auto paused = WebRequest::Create(server.Url("/body"), "GET", busy);
  Run(paused);
  EXPECT_EQ(paused->result(), WebRequestResult::Success);
  EXPECT_EQ(busy->body, body) << "a pause loses no bytes";
}

TEST_F(WebRequestTest, TheAwaiterReportsProgressEachFrameAndAbortsOnCancellation) {
  const std::string body = Pattern(64 * 1024);
  // 65536 bytes in drips of 4096 make 16 pieces with a 5 ms delay between them, so the download
  // lasts over many frames and progress is seen at several stages.
  server.Set("/drip",
             {.body = body, .fault = Fault::SlowDrip, .dripBytes = 4096, .dripDelay = std::chrono::milliseconds(5)});
  std::vector<float> progress;
  auto request = WebRequest::Get(server.Url("/drip"));
  // The lambda stays in a named local because the coroutine reaches its captures through it; a
  // temporary would be gone after the first suspension.
  auto run = [&]() -> engine::Task<void> {
    co_await engine::SendAsync(request, [&](float p) { progress.push_back(p); });
  };
  engine::Task<void> task = run();
  task.Start();
  ASSERT_TRUE(RunFramesUntil(player, [&] { return task.IsDone(); }));
  // Result rethrows what the task ended with, so this also checks that the await raised no error.
  EXPECT_NO_THROW(task.Result());
  ASSERT_GT(progress.size(), 3u);
  // Progress may repeat a value from one frame to the next but must not go back.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_GT(progress[progress.size() / 2], 0.0f);
  EXPECT_FLOAT_EQ(progress.back(), 1.0f);

  std::stop_source source;
  auto slow = WebRequest::Get(server.Url("/drip"));
  auto cancelled = [&]() -> engine::Task<void> { co_await engine::SendAsync(slow, {}, source.get_token()); };
  engine::Task<void> cancelledTask = cancelled();
  cancelledTask.Start();
  // Waits for the first bytes, so that the cancellation hits a running transfer and not one that
  // has yet to start.
  ASSERT_TRUE(RunFramesUntil(player, [&] { return slow->downloadedBytes() > 0; }));
  source.request_stop();
  // One frame is enough for the awaiter to see the stop request, abort the transfer and end the
  // task with OperationCanceledError.
  player.RunFrame();
  ASSERT_TRUE(cancelledTask.IsDone());
  EXPECT_THROW(cancelledTask.Result(), engine::OperationCanceledError);
  EXPECT_TRUE(slow->isAborted());
  EXPECT_EQ(WebRequest::ActiveCount(), 0u);

  // No route was set for this path, so the server answers 404. The await turns the failed request
  // into an exception.
  auto failing = WebRequest::Get(server.Url("/missing"));
  auto fail = [&]() -> engine::Task<void> { co_await engine::SendAsync(failing); };
  engine::Task<void> failTask = fail();
  failTask.Start();
  ASSERT_TRUE(RunFramesUntil(player, [&] { return failTask.IsDone(); }));
  // A plain try block is used because the exception's text and result are checked too. ADD_FAILURE
  // covers the case that nothing is thrown.
  try {
    failTask.Result();
    ADD_FAILURE() << "no error";
  } catch (const engine::WebRequestError& e) {
    EXPECT_EQ(std::string(e.what()), "GET " + server.Url("/missing") + ": HTTP 404");
    EXPECT_EQ(e.result(), WebRequestResult::ProtocolError);
  }
}

TEST_F(WebRequestTest, RequestHeadersReachTheServerAndADestroyedRequestIsAborted) {
  const std::string body = Pattern(10000);
  server.Serve("/ranged", body);
  auto request = WebRequest::Get(server.Url("/ranged"));
  request->SetRequestHeader("Range", "bytes=4000-");
  // If-Range asks for the part only if the body still has this tag. The tag matches here, so the
  // answer is 206 with the 6000 bytes from offset 4000; otherwise HTTP has the server send the
  // whole body with status 200.
  request->SetRequestHeader("If-Range", FaultHttpServer::EtagOf(body));
  Run(request);
  EXPECT_EQ(request->responseCode(), 206);
  EXPECT_EQ(request->downloadHandler()->GetText(), body.substr(4000));
  auto hits = server.HitsOf("/ranged");
  ASSERT_EQ(hits.size(), 1u);
  // The server stores header names in lower case, hence the spelling of the key.
  EXPECT_EQ(hits[0].headers["if-range"], FaultHttpServer::EtagOf(body));

  // Sends 10 bytes and then nothing more, so the request cannot finish by itself before the block
  // below ends.
  server.Set("/stall", {.body = body, .fault = Fault::Stall, .faultAt = 10});
  {
    auto stalled = WebRequest::Get(server.Url("/stall"));
    stalled->Send();
    RunFramesUntil(
        player, [&] { return stalled->downloadedBytes() > 0; }, std::chrono::seconds(5));
    // Confirms that the request was still running, without which the count of 0 after the block
    // would prove little.
    EXPECT_EQ(WebRequest::ActiveCount(), 1u);
  }
  // Leaving the block dropped the last reference. The count is back at 0 without another frame, so
  // the destructor itself ends the transfer.
  EXPECT_EQ(WebRequest::ActiveCount(), 0u);
}

TEST_F(WebRequestTest, HttpsVerifiesTheServerAgainstTheGivenAuthorities) {
  // Declared before the server, so the directory with its certificates and files is removed only
  // after nginx has been destroyed.
  TempDir dir("orv-tls");
  const auto certs = TestCertificates::Make(dir / "certs");
  ASSERT_TRUE(certs.ok()) << certs.error;
  // A second, unrelated authority. Its certificate file is well formed but did not sign the
  // server's certificate, so the later failure comes from verification and not from a file that
  // cannot be read.
  const auto other = TestCertificates::Make(dir / "other", "another CA");
  ASSERT_TRUE(other.ok()) << other.error;
  WriteFile(dir / "www/file.txt", "over tls");
  NginxServer nginx({.root = dir / "www", .tls = true, .certFile = certs.certFile, .keyFile = certs.keyFile});
  ASSERT_TRUE(nginx.ok()) << nginx.error();

  auto trusted = WebRequest::Get(nginx.Url("/file.txt"));
  trusted->SetCaFile(certs.caFile.string());
  Run(trusted);
  EXPECT_EQ(trusted->result(), WebRequestResult::Success) << trusted->error();
  EXPECT_EQ(trusted->downloadHandler()->GetText(), "over tls");

  auto wrongAuthority = WebRequest::Get(nginx.Url("/file.txt"));
  wrongAuthority->SetCaFile(other.caFile.string());
  Run(wrongAuthority);
  EXPECT_EQ(wrongAuthority->result(), WebRequestResult::ConnectionError);
  EXPECT_THAT(wrongAuthority->error(), HasSubstr("SSL"));
  // Verification fails during the handshake, before any HTTP answer, so not a single byte of the
  // file reaches the handler.
  EXPECT_EQ(wrongAuthority->downloadHandler()->GetText(), "");

  // No CA file is set, so the system's own list applies.
  auto systemAuthorities = WebRequest::Get(nginx.Url("/file.txt"));
  Run(systemAuthorities);
  EXPECT_EQ(systemAuthorities->result(), WebRequestResult::ConnectionError) << "the test CA is not the system's";
}

}  // namespace
}  // namespace orv::test
