/*
 * Serves shots over HTTP/1.1: network threads read requests and write answers, while a separate
 * worker pool plays the shots, so a long shot does not hold up other connections. Accept gives an
 * admitted socket a Session, which reads a request, routes it, responds and reads again until the
 * connection ends. Shot requests pass through a worker and come back to the session's strand. The
 * shared counters, options, io_context and pool sit in one State, which sessions reach by raw
 * pointer. Listen must succeed before Run has connections to serve, and Run must have returned
 * before the server is destroyed.
 */
#include "shot_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "exact_json.h"

namespace orvsim {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Upper bounds in seconds; the search in Record relies on their ascending order.
constexpr std::array<double, 12> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5};

// What /metrics reports, in the Prometheus text form.
class Metrics {
 public:
  // These are atomic because workers and network threads change them without taking the mutex.
  std::atomic<std::uint64_t> shots{0};
  std::atomic<std::uint64_t> overloaded{0};
  std::atomic<std::uint64_t> refusedConnections{0};
  std::atomic<std::int64_t> connections{0};

  void Record(const std::string& endpoint, unsigned code, double seconds) {
    std::lock_guard lock(mutex_);
    ++requests_[{endpoint, code}];
    // The first bound not below the time picks the bucket: 0.003 s passes 0.001 and 0.0025 and
    // lands at index 2, the 0.005 bucket. Above 5 s, b ends at 12, the extra slot for +Inf.
    std::size_t b = 0;
    while (b < kBuckets.size() && seconds > kBuckets[b]) ++b;
    ++buckets_[b];
    sum_ += seconds;
    ++count_;
  }

  std::string Text(unsigned workers, unsigned capacity, unsigned pending) const {
    std::lock_guard lock(mutex_);
    std::string t;
    t += "# HELP orv_sim_requests_total Requests answered, by endpoint and HTTP status.\n";
    t += "# TYPE orv_sim_requests_total counter\n";
    for (const auto& [key, n] : requests_)
      t += "orv_sim_requests_total{endpoint=\"" + key.first + "\",code=\"" + std::to_string(key.second) + "\"} " +
           std::to_string(n) + "\n";
    t += "# HELP orv_sim_request_duration_seconds Time from a request's arrival to its answer.\n";
    t += "# TYPE orv_sim_request_duration_seconds histogram\n";
    // The stored counts are per bucket, but Prometheus expects each bucket to include those below
    // it: 3, 2 and 1 are written as 3, 5 and 6. The +Inf line therefore equals count_.
    std::uint64_t cumulative = 0;
    for (std::size_t b = 0; b <= kBuckets.size(); ++b) {
      cumulative += buckets_[b];
      std::string le = "+Inf";
      if (b < kBuckets.size()) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", kBuckets[b]);
        le = text;
      }
      t += "orv_sim_request_duration_seconds_bucket{le=\"" + le + "\"} " + std::to_string(cumulative) + "\n";
    }
    char sum[64];
    std::snprintf(sum, sizeof sum, "%.6f", sum_);
    t += std::string("orv_sim_request_duration_seconds_sum ") + sum + "\n";
    t += "orv_sim_request_duration_seconds_count " + std::to_string(count_) + "\n";
    auto metric = [&](const char* name, const char* type, const char* help, const std::string& value) {
      t += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + name + " " + value +
           "\n";
    };
    metric("orv_sim_shots_total", "counter", "Shots played.", std::to_string(shots.load()));
    metric("orv_sim_overloaded_total", "counter",
           "Requests answered 503 because every worker and queue place was taken.", std::to_string(overloaded.load()));
    metric("orv_sim_refused_connections_total", "counter", "Connections closed at once: too many were open.",
           std::to_string(refusedConnections.load()));
    metric("orv_sim_connections", "gauge", "Open connections.", std::to_string(connections.load()));
    metric("orv_sim_requests_pending", "gauge", "Requests being played or waiting for a worker.",
           std::to_string(pending));
    metric("orv_sim_request_capacity", "gauge", "Requests that may be played or waiting at once.",
           std::to_string(capacity));
    metric("orv_sim_workers", "gauge", "Threads playing shots.", std::to_string(workers));
    return t;
  }

 private:
  // Guards the fields below, so Text never pairs a sum and a count from different moments; mutable
  // because Text is const.
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, unsigned>, std::uint64_t> requests_;
  std::array<std::uint64_t, kBuckets.size() + 1> buckets_{};
  double sum_ = 0.0;
  std::uint64_t count_ = 0;
};

std::string ErrorJson(const std::string& kind, const std::string& message) {
  std::string out;
  AppendError(out, {}, kind, message);
  return out;
}

// Differs is an outcome of a verify that ran, not a failure, so it shares 200 with Done. Refused
// input is split by form: 400 if malformed, 422 if readable but over a limit or implausible.
unsigned StatusOf(const Answer& a) {
  switch (a.status) {
    case Answer::Status::Done:
    case Answer::Status::Differs: return 200;
    case Answer::Status::OverBudget: return 503;
    case Answer::Status::Refused: return a.kind == BadInput::Kind::Malformed ? 400 : 422;
  }
  return 500;
}

struct Reply {
  unsigned status = 200;
  std::string body;
};

}  // namespace

struct ShotServer::State {
  explicit State(ServerOptions o) : options(std::move(o)) {
    // hardware_concurrency may return 0, hence the floor of one.
    workers = options.workers > 0 ? options.workers : std::max(1u, std::thread::hardware_concurrency());
    // With 4 workers and queue left at 0 this gives 4 + 16 = 20 requests played or waiting.
    capacity = workers + (options.queue > 0 ? options.queue : 4 * workers);
    pool = std::make_unique<asio::thread_pool>(workers);
  }

  // Plays a request's shots; runs on a worker.
  Reply Work(bool verify, const std::string& body, Clock::time_point deadline) {
    if (verify) {
      const Answer a = AnswerVerify(body, options.service, deadline);
      if (a.status == Answer::Status::Done || a.status == Answer::Status::Differs) ++metrics.shots;
      return {StatusOf(a), a.json};
    }
    rapidjson::Document doc;
    JsonParseError error;
    if (!ParseExactJson(body, doc, error))
      return {400, ErrorJson("malformed",
                             "malformed JSON at offset " + std::to_string(error.offset) + ": " + error.message)};
    if (doc.IsObject()) {
      const Answer a = AnswerShotDocument(doc, options.service, deadline);
      if (a.status == Answer::Status::Done) ++metrics.shots;
      return {StatusOf(a), a.json};
    }
    if (!doc.IsArray()) return {400, ErrorJson("malformed", "(document): expected a shot or a list of shots")};
    if (doc.Size() > options.maxShotsPerRequest)
      return {422, ErrorJson("over-limit", "(document): " + std::to_string(doc.Size()) + " shots; at most " +
                                               std::to_string(options.maxShotsPerRequest) + " in one request")};
    // A list answers 200 even when entries fail, because each entry's own answer takes its place
    // in order. The one deadline covers the whole list: time spent on early shots is gone for
    // later ones. An empty list gives [].
    std::string out = "[";
    for (rapidjson::SizeType i = 0; i < doc.Size(); ++i) {
      const Answer a = AnswerShotDocument(doc[i], options.service, deadline);
      if (a.status == Answer::Status::Done) ++metrics.shots;
      if (i) out += ',';
      out += a.json;
    }
    out += ']';
    return {200, out};
  }

  // Sessions touch the metrics and counters as the io_context destroys them,
  // so those are declared (and live) before it.
  ServerOptions options;
  unsigned workers = 1;
  unsigned capacity = 1;
  // Requests admitted but not yet finished by a worker; Route raises it and the pool task lowers
  // it.
  std::atomic<unsigned> pending{0};
  Metrics metrics;
  std::string error;
  unsigned short port = 0;
  asio::io_context ioc;
  tcp::acceptor acceptor{ioc};
  std::unique_ptr<asio::thread_pool> pool;
};

namespace {

// A session lives through the shared_ptr that its pending handlers hold. Once no handler is left
// it is destroyed, which closes the socket and lowers the connection count.
class Session : public std::enable_shared_from_this<Session> {
 public:
  // The server outlives every session: it joins the workers and then destroys
  // the io_context, and with it the sessions, before it goes.
  Session(tcp::socket socket, ShotServer::State* state) : stream_(std::move(socket)), state_(state) {
    ++state_->metrics.connections;
  }
  ~Session() { --state_->metrics.connections; }

  void Start() {
    // Moves onto the socket's strand before the stream is used. The constructor could not do this,
    // as shared_from_this does not work there yet.
    asio::dispatch(stream_.get_executor(), beast::bind_front_handler(&Session::Read, shared_from_this()));
  }

 private:
  void Read() {
    // A Beast parser handles one message, so each request gets a new one. buffer_ is kept, as it
    // may already hold the start of the next request.
    parser_.emplace();
    parser_->body_limit(state_->options.maxBody);
    parser_->header_limit(16 * 1024);
    // The whole request must arrive within the timeout: a client that trickles
    // its bytes loses its connection instead of holding it.
    stream_.expires_after(std::chrono::milliseconds(state_->options.readTimeoutMs));
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&Session::OnRead, shared_from_this()));
  }

  void OnRead(beast::error_code ec, std::size_t) {
    // The clock starts once the read has ended, so neither the duration metric nor the shot budget
    // counts upload time.
    started_ = Clock::now();
    // Reset so that a request that fails to parse is not recorded under the previous one's path.
    endpoint_ = "(none)";
    if (ec == http::error::body_limit) {
      // Part of the body may be unread, so the connection cannot carry another request and is
      // closed after the answer.
      Respond(413,
              ErrorJson("over-limit",
                        "the body is over the limit of " + std::to_string(state_->options.maxBody) + " bytes"),
              false);
      return;
    }
    if (ec == http::error::header_limit) {
      Respond(431, ErrorJson("over-limit", "the request's header is over 16384 bytes"), false);
      return;
    }
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::connection_reset ||
        ec == asio::error::eof || ec == asio::error::operation_aborted) {
      Close();
      return;
    }
    if (ec) {
      Respond(400, ErrorJson("malformed", "not an HTTP/1.1 request: " + ec.message()), false);
      return;
    }
    Route(parser_->release());
  }

  void Route(http::request<http::string_body> request) {
    const bool keepAlive = request.keep_alive();
    std::string path(request.target());
    if (const auto q = path.find('?'); q != std::string::npos) path.resize(q);
    const bool get = request.method() == http::verb::get || request.method() == http::verb::head;
    if (path == "/healthz" || path == "/metrics") {
      endpoint_ = path;
      if (!get) return Respond(405, ErrorJson("malformed", "use GET"), keepAlive, "GET");
      if (path == "/healthz") return Respond(200, "ok\n", keepAlive, {}, "text/plain");
      return Respond(200, state_->metrics.Text(state_->workers, state_->capacity, state_->pending.load()), keepAlive,
                     {}, "text/plain; version=0.0.4");
    }
    if (path != "/v1/shots" && path != "/v1/verify") {
      // One shared label, because each distinct endpoint becomes a metrics row and clients could
      // otherwise create any number of them.
      endpoint_ = "(other)";
      return Respond(404, ErrorJson("malformed", "no such endpoint; see docs/ORV-SIM.md"), keepAlive);
    }
    endpoint_ = path;
    if (request.method() != http::verb::post)
      return Respond(405, ErrorJson("malformed", "use POST"), keepAlive, "POST");
    // Admission: a request that finds every worker and queue place taken is
    // turned away now rather than waiting without bound.
    if (state_->pending.fetch_add(1) >= state_->capacity) {
      --state_->pending;
      ++state_->metrics.overloaded;
      return Respond(503, ErrorJson("overloaded", "every worker is busy and the queue is full; try again"), keepAlive,
                     {}, "application/json", true);
    }
    const bool verify = path == "/v1/verify";
    // Counted from started_, so time spent waiting in the queue uses up budget too.
    const auto deadline = started_ + std::chrono::milliseconds(state_->options.budgetMs);
    // self keeps the session alive while the worker runs, and the body is moved in because request
    // ends with this function.
    asio::post(*state_->pool,
               [self = shared_from_this(), verify, keepAlive, deadline, body = std::move(request.body())]() mutable {
                 Reply reply = self->state_->Work(verify, body, deadline);
                 --self->state_->pending;
                 // Back to the strand, because a worker must not use the stream or response_
                 // alongside the session's own handlers.
                 asio::post(self->stream_.get_executor(), [self, keepAlive, reply = std::move(reply)]() mutable {
                   self->Respond(reply.status, std::move(reply.body), keepAlive);
                 });
               });
  }

  void Respond(unsigned status, std::string body, bool keepAlive, const char* allow = {},
               const char* contentType = "application/json", bool retryAfter = false) {
    // JSON answers end in a newline, while the text bodies bring their own. This must come before
    // prepare_payload, which derives Content-Length from the body.
    if (status == 200 && contentType == std::string("application/json")) body += '\n';
    if (status != 200 && contentType == std::string("application/json")) body += '\n';
    response_ = {};
    response_.version(11);
    response_.result(status);
    response_.set(http::field::server, "orv-sim");
    response_.set(http::field::content_type, contentType);
    if (allow) response_.set(http::field::allow, allow);
    if (retryAfter) response_.set(http::field::retry_after, "1");
    response_.body() = std::move(body);
    response_.keep_alive(keepAlive);
    response_.prepare_payload();
    // Recorded before the write, so the time covers making the answer, not sending it. A /metrics
    // reply does not count itself, its text having been built earlier.
    state_->metrics.Record(endpoint_, status, std::chrono::duration<double>(Clock::now() - started_).count());
    stream_.expires_after(std::chrono::milliseconds(state_->options.readTimeoutMs));
    // response_ is a member because the write uses it until it completes. The next Read starts
    // only then, so a session handles one request at a time, in order.
    http::async_write(stream_, response_, [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
      if (ec || !keepAlive) return self->Close();
      self->Read();
    });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> response_;
  ShotServer::State* state_;
  Clock::time_point started_ = Clock::now();
  std::string endpoint_ = "(none)";
};

void Accept(ShotServer::State* state) {
  // The strand keeps one session's handlers from running at the same time when several network
  // threads run the io_context.
  state->acceptor.async_accept(asio::make_strand(state->ioc), [state](beast::error_code ec, tcp::socket socket) {
    // Returning without calling Accept again is what ends the loop; after other errors it goes on
    // accepting.
    if (ec == asio::error::operation_aborted || !state->acceptor.is_open()) return;
    if (!ec) {
      // Session's constructor and destructor keep this count. With a limit of 100, a socket
      // arriving while 100 are open is closed without an HTTP answer.
      if (state->metrics.connections.load() >= static_cast<std::int64_t>(state->options.maxConnections)) {
        ++state->metrics.refusedConnections;
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        std::make_shared<Session>(std::move(socket), state)->Start();
      }
    }
    Accept(state);
  });
}

}  // namespace

ShotServer::ShotServer(ServerOptions options) : state_(std::make_shared<State>(std::move(options))) {}

// Stop only posts, and by now no thread may be running the io_context, so it is stopped directly
// as well. join waits for the tasks already in the pool, which use State through a raw pointer;
// only after that may State go.
ShotServer::~ShotServer() {
  Stop();
  state_->ioc.stop();
  state_->pool->join();
  // Destroys the io_context's pending handlers, and with them the sessions, while the rest still stands.
  state_->acceptor.close();
  state_.reset();
}

bool ShotServer::Listen() {
  beast::error_code ec;
  const auto address = asio::ip::make_address(state_->options.host, ec);
  if (ec) {
    state_->error = "cannot listen on " + state_->options.host + ": not an IP address";
    return false;
  }
  const tcp::endpoint endpoint(address, state_->options.port);
  auto& acceptor = state_->acceptor;
  // Each step runs only if those before it succeeded, so ec keeps the first error for the message.
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) {
    // Read back from the socket, because an option port of 0 lets the system choose one.
    state_->port = acceptor.local_endpoint().port();
    Accept(state_.get());
    return true;
  }
  state_->error =
      "cannot listen on " + state_->options.host + ":" + std::to_string(state_->options.port) + ": " + ec.message();
  return false;
}

const std::string& ShotServer::error() const { return state_->error; }

unsigned short ShotServer::port() const { return state_->port; }

void ShotServer::Run(bool handleSignals) {
  asio::signal_set signals(state_->ioc);
  if (handleSignals) {
    signals.add(SIGINT);
    signals.add(SIGTERM);
    signals.async_wait([this](beast::error_code ec, int) {
      if (!ec) Stop();
    });
  }
  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread runs the io_context too: with networkThreads at 3, two
  // are started here.
  for (unsigned i = 1; i < std::max(1u, state_->options.networkThreads); ++i)
    threads.emplace_back([this] { state_->ioc.run(); });
  state_->ioc.run();
  for (auto& t : threads) t.join();
}

void ShotServer::Stop() {
  // Posted, so it is carried out by a thread inside Run. Stopping the io_context makes the run
  // calls return; shots being played are not cut short, but their answers are no longer sent.
  asio::post(state_->ioc, [state = state_.get()] {
    beast::error_code ignored;
    state->acceptor.close(ignored);
    state->ioc.stop();
  });
}

}  // namespace orvsim
