// orv-sim serve as a real process on loopback: its endpoints, bad and hostile
// requests, slow clients, overload, the time budget, a load of concurrent
// clients checked answer by answer against the engine in process, and two
// instances behind nginx with the configuration shipped in docs/.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "nginx_server.h"
#include "shot_service.h"
#include "sim_test_support.h"

namespace {

using sim_test::HttpConnection;
using sim_test::HttpResponse;
using sim_test::Post;
using sim_test::ServeProcess;
using Clock = std::chrono::steady_clock;

// The newline before the name ties it to the start of a line, and the space after it rules out
// longer names and series with labels. The value begins after both, at + name.size() + 2, and runs
// to the next newline: "\norv_sim_shots_total 4\n" gives "4". The result is empty when the name is
// not found, or when it stands on the very first line, which has no newline before it.
std::string Metric(const std::string& metrics, const std::string& name) {
  const auto at = metrics.find("\n" + name + " ");
  return at == std::string::npos
             ? ""
             : metrics.substr(at + name.size() + 2, metrics.find('\n', at + 1) - at - name.size() - 2);
}

// The requests build on one another: the first answer becomes the claim to verify, and the metrics
// at the end count what was sent before, so adding a request here can change the expected
// counters.
TEST(ServeTest, AnswersShotsVerificationsHealthAndMetrics) {
  ServeProcess server;
  ASSERT_TRUE(server.ok()) << server.Log();
  // All requests of this test go over this one connection, so it also has to outlive the 405 and
  // 404 answers.
  HttpConnection c(server.port());
  ASSERT_TRUE(c.connected());
  const auto health = c.Request("GET", "/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok\n");

  const std::string shot = sim_test::RandomSetupShot(1);
  const auto one = c.Request("POST", "/v1/shots", shot);
  ASSERT_EQ(one.status, 200) << one.body;
  // The service adds one newline to the core's JSON; apart from that the two must be equal byte
  // for byte, with the checks on as by default.
  EXPECT_EQ(one.body, orvsim::AnswerShot(shot, orvsim::ServiceOptions{}).json + "\n");
  EXPECT_TRUE(sim_test::MatchesSchema(one.body, "result"));

  // The shot in the middle has no balls and is refused. The list as a whole still gets 200, with
  // the error in that shot's place and its neighbours answered.
  const auto list =
      c.Request("POST", "/v1/shots",
                "[" + sim_test::RandomSetupShot(2) + ",{\"balls\":[]}," + sim_test::RandomSetupShot(3) + "]");
  ASSERT_EQ(list.status, 200) << list.body;
  rapidjson::Document answers;
  answers.Parse(list.body.c_str());
  ASSERT_TRUE(answers.IsArray());
  ASSERT_EQ(answers.Size(), 3u);
  EXPECT_TRUE(answers[0].HasMember("balls"));
  EXPECT_STREQ(answers[1]["kind"].GetString(), "malformed");
  // The third answer carries the id of the third shot, so a refusal does not shift the answers
  // after it.
  EXPECT_EQ(answers[2]["id"].GetInt(), 3);

  // Takes off the newline added by the service, so that the cut below ends at the closing brace.
  const std::string result = one.body.substr(0, one.body.size() - 1);
  const std::string balls = result.substr(result.find("\"balls\":") + 8, result.size() - result.find("\"balls\":") - 9);
  // The shot's last character must be its closing brace, because exactly one character is removed
  // to make room for the claim.
  const auto verify =
      c.Request("POST", "/v1/verify", shot.substr(0, shot.size() - 1) + ",\"claim\":{\"balls\":" + balls + "}}");
  EXPECT_EQ(verify.status, 200) << verify.body;
  EXPECT_NE(verify.body.find("\"identical\":true"), std::string::npos) << verify.body;

  // A known path with the wrong method is told apart from a path that does not exist.
  EXPECT_EQ(c.Request("GET", "/v1/shots").status, 405);
  EXPECT_EQ(c.Request("GET", "/nothing").status, 404);
  const auto metrics = c.Request("GET", "/metrics");
  EXPECT_EQ(metrics.status, 200);
  // The two are the single shot and the list. The GET on the same path was answered 405 and does
  // not count under code 200.
  EXPECT_NE(metrics.body.find("orv_sim_requests_total{endpoint=\"/v1/shots\",code=\"200\"} 2"), std::string::npos)
      << metrics.body;
  EXPECT_EQ(Metric(metrics.body, "orv_sim_shots_total"), "4") << metrics.body;
  EXPECT_NE(metrics.body.find("# TYPE orv_sim_request_duration_seconds histogram"), std::string::npos);
  EXPECT_EQ(server.Stop(), 0) << server.Log();
}

TEST(ServeTest, BadBodiesAreAnsweredWithTheirErrorAndTheServiceGoesOn) {
  // The limits are set low so that small bodies can exceed them, and the short read timeout keeps
  // the truncated request below from holding up the test.
  ServeProcess server({"--max-body", "100000", "--max-shots", "4", "--read-timeout-ms", "1000"});
  ASSERT_TRUE(server.ok()) << server.Log();
  std::string deep;
  // Builds 200000 brackets. The case below uses only 99000 of them, which stays under the 100000
  // bytes of --max-body, so the nesting limit has to give the answer and not the body limit.
  for (int i = 0; i < 200000 / 5; ++i) deep += "[[[[[";
  struct Case {
    const char* name;
    std::string body;
    int status;
    const char* says;
  };
  // The status tells the kinds apart: 400 for a body that cannot be read as shots, 413 for too
  // many bytes, and 422 for shots that are well formed but implausible or over a limit.
  const Case cases[] = {
      {"malformed", "{\"balls\": [{\"x\": 1,}]}", 400, "malformed JSON at offset"},
      {"not a shot", "\"shot\"", 400, "expected a shot or a list of shots"},
      {"empty", "", 400, "malformed JSON at offset 0"},
      {"nested", deep.substr(0, 99000), 400, "nested deeper than 32 levels"},
      {"huge", std::string(200000, ' '), 413, "over the limit of 100000 bytes"},
      {"too many", "[{},{},{},{},{}]", 422, "5 shots; at most 4"},
      {"wrong field", "{\"balls\": [{\"vx\": \"fast\"}]}", 400, "balls[0].vx: expected a number"},
      {"implausible", "{\"balls\": [{\"x\": 5000}]}", 422, "outside the table"},
      {"over a limit", "{\"time\": 1e10, \"balls\": [{}]}", 422, "a step of at most 0.1 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpResponse r = Post(server.port(), "/v1/shots", c.body);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_NE(r.body.find(c.says), std::string::npos) << r.body;
    EXPECT_TRUE(sim_test::MatchesSchema(r.body, "error")) << r.body;
  }
  // Truncated bodies and bytes that are no HTTP at all.
  for (const std::string& raw : {std::string("POST /v1/shots HTTP/1.1\r\nContent-Length: 5000\r\n\r\n{\"balls\":"),
                                 std::string("\x16\x03\x01\x02\x00garbage\r\n\r\n"),
                                 std::string("POST /v1/shots HTTP/1.1\r\nContent-Length: -1\r\n\r\n")}) {
    HttpConnection c(server.port(), 3000);
    ASSERT_TRUE(c.SendRaw(raw));
    const HttpResponse r = c.ReadResponse();
    // 0 is no HTTP status, so it stands for a connection without a usable reply. That is accepted
    // as well as 400; what counts is that the server goes on, which the next request shows.
    EXPECT_TRUE(r.status == 0 || r.status == 400) << r.status;
  }
  const HttpResponse after = Post(server.port(), "/v1/shots", sim_test::RandomSetupShot(5));
  EXPECT_EQ(after.status, 200) << server.Log();
  EXPECT_EQ(server.Stop(), 0) << server.Log();
}

TEST(ServeTest, SlowClientsLoseTheirConnectionsAndOthersAreStillAnswered) {
  // With two workers and fifty stalled clients, a server that gave each open request a worker
  // would have none left for the others until the timeouts had passed.
  ServeProcess server({"--read-timeout-ms", "800", "--workers", "2"});
  ASSERT_TRUE(server.ok()) << server.Log();
  // Fifty clients each send half a request and then nothing.
  std::vector<std::unique_ptr<HttpConnection>> slow;
  for (int i = 0; i < 50; ++i) {
    slow.push_back(std::make_unique<HttpConnection>(server.port(), 5000));
    // The header promises 100 bytes and only 5 follow, so the server is left waiting for the rest
    // of the body.
    ASSERT_TRUE(slow.back()->SendRaw("POST /v1/shots HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"bal"));
  }
  for (int i = 0; i < 5; ++i) {
    const auto started = Clock::now();
    // These requests are sent while the fifty connections are still open, since the vector holds
    // on to them.
    const HttpResponse r = Post(server.port(), "/v1/shots", sim_test::RandomSetupShot(10 + i));
    EXPECT_EQ(r.status, 200);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
  }
  int closed = 0;
  for (auto& c : slow) closed += c->ClosedByServer(5000) ? 1 : 0;
  // Every stalled connection must be closed from the server's side; one left open would hold its
  // resources for as long as the client liked.
  EXPECT_EQ(closed, 50);
  EXPECT_EQ(server.Stop(), 0) << server.Log();
}

TEST(ServeTest, OverloadIsAnswered503AtOnceAndASpentBudgetToo) {
  // One worker and one queue place: of many long requests at once, most are turned away.
  ServeProcess server({"--workers", "1", "--queue", "1"});
  ASSERT_TRUE(server.ok()) << server.Log();
  std::string longList = "[";
  // Forty shots in each request keep the worker busy long enough for the other clients to arrive
  // meanwhile.
  for (int i = 0; i < 40; ++i)
    longList += (i ? "," : "") + sim_test::RandomSetupShot(static_cast<std::uint64_t>(100 + i));
  longList += "]";
  // Both vectors have their full size before the threads start, and each thread writes only to its
  // own index, so no lock is needed.
  std::vector<int> statuses(12, 0);
  std::vector<std::string> headers(12);
  {
    std::vector<std::thread> clients;
    for (int i = 0; i < 12; ++i)
      clients.emplace_back([&, i] {
        const HttpResponse r = Post(server.port(), "/v1/shots", longList);
        statuses[i] = r.status;
        headers[i] = r.headers;
      });
    // The joins must come before the counting below, which reads what the threads wrote.
    for (auto& t : clients) t.join();
  }
  const auto ok = std::count(statuses.begin(), statuses.end(), 200);
  const auto busy = std::count(statuses.begin(), statuses.end(), 503);
  // How many get through depends on timing, since a place becomes free whenever a request ends. So
  // only one success and one refusal are required.
  EXPECT_GE(ok, 1);
  EXPECT_GE(busy, 1);
  // No client may see anything but 200 or 503, such as a dropped connection.
  EXPECT_EQ(ok + busy, 12);
  for (int i = 0; i < 12; ++i)
    if (statuses[i] == 503) {
      EXPECT_NE(headers[i].find("Retry-After: 1"), std::string::npos) << headers[i];
    }
  EXPECT_EQ(server.Stop(), 0) << server.Log();

  // A step that makes no progress costs its full pass bound; a 50 ms budget ends it.
  ServeProcess strict({"--budget-ms", "50"});
  ASSERT_TRUE(strict.ok()) << strict.Log();
  const auto started = Clock::now();
  // The digits are the test case: a rounded position or speed may be a different set-up whose step
  // does make progress.
  const HttpResponse r = Post(strict.port(), "/v1/shots",
                              "{\"balls\":[{\"x\":-6.197024769745606,\"y\":203.23252437686244,"
                              "\"vx\":1.4463557311911013,\"vy\":0.5205449520298997,"
                              "\"w\":{\"x\":-0.13504839164130245,\"y\":0.3752375553289751,\"z\":94.97243295441069}}]}");
  EXPECT_EQ(r.status, 503) << r.body;
  // The code 503 is also used for overload, so the kind in the body has to show that it was the
  // budget.
  EXPECT_NE(r.body.find("\"kind\":\"over-budget\""), std::string::npos) << r.body;
  // The bound is thirty times the budget, which leaves room for slow machines but not for a step
  // running to its full pass bound.
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(1500));
  EXPECT_EQ(strict.Stop(), 0) << strict.Log();
}

// Many clients at once, each answer compared with the engine's in process.
// The p99 bound is loose for sanitizer builds on a shared machine; the figures
// of a release build are in docs/PERFORMANCE.md.
TEST(ServeLoadTest, ConcurrentClientsGetTheEnginesAnswersWithoutError) {
  constexpr int kClients = 16;
  constexpr int kRequestsEach = 25;
  ServeProcess server;
  ASSERT_TRUE(server.ok()) << server.Log();
  std::vector<std::string> shots, expected;
  // The 400 expected answers are computed on this thread before any client starts, so the engine
  // is not run from several threads of this process and its time is not part of the measured load.
  for (int k = 0; k < kClients * kRequestsEach; ++k) {
    shots.push_back(sim_test::RandomSetupShot(static_cast<std::uint64_t>(20000 + k)));
    expected.push_back(orvsim::AnswerShot(shots.back(), orvsim::ServiceOptions{}).json + "\n");
  }
  // Sized in advance so that each thread can write its own entries without the vector ever being
  // moved.
  std::vector<double> latencies(shots.size(), 0.0);
  std::atomic<int> wrong{0};
  std::vector<std::thread> clients;
  const auto started = Clock::now();
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      // Each client keeps one connection for its 25 requests, so the load also covers reuse of
      // connections.
      HttpConnection connection(server.port());
      for (int i = 0; i < kRequestsEach; ++i) {
        // Gives each client its own range of shots: client 3 has 75 to 99, and its request 4 is
        // shot 79. No two threads share an index.
        const std::size_t k = static_cast<std::size_t>(c * kRequestsEach + i);
        const auto sent = Clock::now();
        const HttpResponse r = connection.Request("POST", "/v1/shots", shots[k]);
        latencies[k] = std::chrono::duration<double>(Clock::now() - sent).count();
        // Counted and not asserted here, so the threads share only the atomic and the verdict is
        // given once after the joins.
        if (r.status != 200 || r.body != expected[k]) ++wrong;
      }
    });
  for (auto& t : clients) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::sort(latencies.begin(), latencies.end());
  // Of 400 sorted times this takes index 396, so three requests may be slower than the figure
  // reported.
  const double p99 = latencies[latencies.size() * 99 / 100];
  RecordProperty("p99_ms", std::to_string(p99 * 1000));
  RecordProperty("shots_per_second", std::to_string(static_cast<double>(shots.size()) / seconds));
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LT(p99, 5.0) << "p99 " << p99 << " s";
  EXPECT_EQ(server.Stop(), 0) << server.Log();
}

TEST(ServeLoadTest, TwoInstancesBehindNginxShareTheLoad) {
  ServeProcess first, second;
  ASSERT_TRUE(first.ok() && second.ok()) << first.Log() << second.Log();
  std::string config = orv::test::ReadFile(orv::test::SourcePath("docs/orv-sim-nginx.conf"));
  // The fixed addresses of the shipped file are exchanged for the ports these servers really have.
  // The address nginx listens on gets the placeholder @PORT@, as its port is known only through
  // nginx.port() later.
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"127.0.0.1:8081", "127.0.0.1:" + std::to_string(first.port())},
        {"127.0.0.1:8082", "127.0.0.1:" + std::to_string(second.port())},
        {"127.0.0.1:8080", "127.0.0.1:@PORT@"}}) {
    // If the shipped file changes its addresses this stops the test, which would otherwise send
    // its requests to a fixed port.
    ASSERT_NE(config.find(from), std::string::npos) << from;
    // The search goes on after the inserted text. If a server happened to listen on 8081 itself,
    // the new text would equal the old, and searching again from the same place would never end.
    for (auto at = config.find(from); at != std::string::npos; at = config.find(from, at + to.size()))
      config.replace(at, from.size(), to);
  }
  orv::test::NginxServer nginx({.servers = config});
  ASSERT_TRUE(nginx.ok()) << nginx.error();
  // The shots and their answers are made here: laying a table sets the
  // engine's class-wide ball count, which only one thread may touch.
  std::vector<std::string> shots, answers;
  for (int k = 0; k < 80; ++k) {
    shots.push_back(sim_test::RandomSetupShot(static_cast<std::uint64_t>(30000 + k)));
    answers.push_back(orvsim::AnswerShot(shots.back(), orvsim::ServiceOptions{}).json + "\n");
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c)
    clients.emplace_back([&, c] {
      HttpConnection connection(nginx.port());
      for (int i = 0; i < 10; ++i) {
        // Eight clients with ten requests each cover the 80 shots once: client 2 has 20 to 29.
        const std::string& shot = shots[static_cast<std::size_t>(c * 10 + i)];
        const HttpResponse r = connection.Request("POST", "/v1/shots", shot);
        if (r.status != 200 || r.body != answers[static_cast<std::size_t>(c * 10 + i)]) {
          // The increment returns a different number to each thread, so only the first mismatch is
          // printed in full and a broken set-up does not flood the log.
          if (++wrong == 1) ADD_FAILURE() << r.status << " " << r.headers << r.body.substr(0, 300);
        }
      }
    });
  for (auto& t : clients) t.join();
  EXPECT_EQ(wrong.load(), 0) << nginx.ErrorLog();
  // The instances are asked directly and not through nginx, which would pass the question to
  // either of them. A missing metric makes Metric return an empty string, and stoi then throws.
  const auto a = std::stoi(Metric(HttpConnection(first.port()).Request("GET", "/metrics").body, "orv_sim_shots_total"));
  const auto b =
      std::stoi(Metric(HttpConnection(second.port()).Request("GET", "/metrics").body, "orv_sim_shots_total"));
  // Each shot must have been played by exactly one instance: a larger sum would mean that some
  // were played twice.
  EXPECT_EQ(a + b, 80);
  // The sum alone would also hold if one instance had done all the work, so each must show a
  // share.
  EXPECT_GT(a, 0);
  EXPECT_GT(b, 0);
}

}  // namespace
