/*
 * Runs a small HTTP/1.1 endpoint on its own thread that takes push messages and token refreshes
 * and passes them to handlers on the main thread. A request goes from Server::Accept to a
 * Connection, which parses it, and on to Core::Handle, which checks and answers it. Accepted
 * messages wait in Core's inbox, under its mutex, until a drain posted to engine::MainThreadQueue
 * delivers a limited number of them. Open loads the token and starts listening before the thread
 * runs; Close joins that thread before the server it uses is destroyed.
 */
#include "platform/push/PushChannel.h"

#include <http_parser.h>
#include <openssl/crypto.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <variant>

#include "engine/log.h"
#include "engine/main_thread_queue.h"
#include "platform/push/PushSendRequest.h"
#include "platform/push/PushTokenStore.h"

namespace orv::push {

// Shared by all channels. The two Async methods copy the value when they are called, so a later
// change does not affect a task already begun.
DependencyStatus PushServiceSettings::dependencyStatus = DependencyStatus::Available;
TaskOutcome PushServiceSettings::permissionOutcome = TaskOutcome::Completed;

namespace {

constexpr std::size_t kMaxUrlBytes = 1024;
constexpr std::string_view kPathPrefix = "/v1/projects/";

struct HttpResponse {
  int status = 200;
  std::string body;
};

HttpResponse ErrorResponse(const PushSendError& error) { return {error.httpStatus, ErrorBody(error)}; }

std::string_view ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
  }
}

// Content-Length counts the body's bytes, which is how a client on a kept-alive connection finds
// the end of the answer.
std::string ResponseText(const HttpResponse& response, bool keepAlive) {
  std::string text =
      "HTTP/1.1 " + std::to_string(response.status) + " " + std::string(ReasonPhrase(response.status)) +
      "\r\nContent-Type: application/json; charset=UTF-8\r\nContent-Length: " + std::to_string(response.body.size()) +
      "\r\nConnection: " + (keepAlive ? "keep-alive" : "close") + "\r\n\r\n";
  return text + response.body;
}

// The writer escapes quotes and control characters, so key and value may hold them.
std::string JsonObject(std::string_view key, std::string_view value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
  writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
  writer.EndObject();
  return {buffer.GetString(), buffer.GetSize()};
}

// CRYPTO_memcmp takes the same time wherever the first difference lies, so the time does not tell
// how much of a guessed token was right. It reads a.size() bytes from both, hence the length test
// first.
bool SameToken(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The id is echoed in the answer to a send, so only 1 to 128 plain ASCII characters pass. An empty
// id fails, which Handle relies on for paths that do not match.
bool IsProjectId(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  for (const char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
          c == '.'))
      return false;
  return true;
}

// Error lines of the network thread, at most `perSecond` a second; the lines
// left out are counted and reported once the next line gets through.
class ThrottledLog {
 public:
  explicit ThrottledLog(std::size_t perSecond) : per_second_(perSecond) {}
  // With a limit of 2, five errors within one second give two lines and a count of 3; the first
  // error after that second writes the count and then itself. The count line is not charged
  // against the limit.
  void Error(const std::string& line) {
    const auto now = std::chrono::steady_clock::now();
    if (now - window_start_ >= std::chrono::seconds(1)) {
      window_start_ = now;
      written_ = 0;
    }
    if (written_ >= per_second_) {
      ++left_out_;
      return;
    }
    ++written_;
    Flush();
    engine::Log::Error(line);
  }
  // Also called by Close, once the network thread has ended, so that lines left out last are still
  // reported.
  void Flush() {
    if (left_out_ == 0) return;
    engine::Log::Error("PushChannel left out " + std::to_string(left_out_) + " more error lines");
    left_out_ = 0;
  }

 private:
  std::size_t per_second_;
  std::chrono::steady_clock::time_point window_start_{};
  std::size_t written_ = 0;
  std::size_t left_out_ = 0;
};

}  // namespace

// What the network thread and the main thread share.
struct PushChannel::Core {
  Core(PushChannelLimits limits, std::string dataFolder)
      : limits(limits), store(std::move(dataFolder)), log(limits.maxErrorLinesPerSecond) {}

  const PushChannelLimits limits;
  PushTokenStore store;
  ThrottledLog log;  // network thread only
  std::atomic<std::size_t> connections{0};
  // Locking it on the network thread could make that thread the last owner; ~PushChannel would
  // then run there, and Stop would try to join the thread it runs on.
  std::weak_ptr<PushChannel> channel;  // copied, never locked, off the main thread

  // Guards the members below it. It is not recursive, so code that holds it must not call
  // CurrentToken, Pop or FinishDrain.
  mutable std::mutex mutex;
  std::string token;
  std::deque<PushMessage> inbox;
  // True from the posting of a drain until that drain ends, so at most one is under way however
  // many messages arrive.
  bool drainScheduled = false;
  std::uint64_t accepted = 0;

  std::string CurrentToken() const {
    std::lock_guard lock(mutex);
    return token;
  }

  // The caller must hold the mutex. The posted call holds only a weak pointer, so a queued drain
  // does not keep a dropped channel alive.
  void ScheduleDrainLocked() {
    if (drainScheduled) return;
    drainScheduled = true;
    engine::MainThreadQueue::Post([weak = channel] {
      if (auto channel = weak.lock()) channel->DeliverPending();
    });
  }

  // Main thread, at the end of a drain: go on next frame while messages wait.
  void FinishDrain() {
    std::lock_guard lock(mutex);
    drainScheduled = false;
    if (!inbox.empty()) ScheduleDrainLocked();
  }

  // Takes one message and lets go of the mutex, so handlers run without it and the network thread
  // can go on adding messages.
  std::optional<PushMessage> Pop() {
    std::lock_guard lock(mutex);
    if (inbox.empty()) return std::nullopt;
    PushMessage message = std::move(inbox.front());
    inbox.pop_front();
    return message;
  }

  HttpResponse Fail(std::string_view path, const PushSendError& error) {
    log.Error("PushChannel Receive path[" + std::string(path) + "] error[" + error.message + "]");
    return ErrorResponse(error);
  }

  // Runs on the network thread. For "/v1/projects/demo/messages:send?x=1" the query is cut off,
  // the project is "demo" and the action "messages:send".
  HttpResponse Handle(unsigned method, std::string_view url, std::string_view body) {
    const std::string_view path = url.substr(0, url.find('?'));
    std::string_view rest = path;
    std::string_view project, action;
    if (rest.starts_with(kPathPrefix)) {
      rest.remove_prefix(kPathPrefix.size());
      const auto slash = rest.find('/');
      if (slash != std::string_view::npos) {
        project = rest.substr(0, slash);
        action = rest.substr(slash + 1);
      }
    }
    // A path that did not match leaves project empty and fails here too. The path is judged before
    // the method, so a GET on an unknown path gets 404, not 405.
    if (!IsProjectId(project) || (action != "messages:send" && action != "tokens:refresh"))
      return Fail(path, {404, "NOT_FOUND", "no such resource"});
    if (method != HTTP_POST) return Fail(path, {405, "METHOD_NOT_ALLOWED", "only POST is accepted"});
    if (action == "tokens:refresh") return Refresh(path, body);
    return Send(path, project, body);
  }

  HttpResponse Send(std::string_view path, std::string_view project, std::string_view body) {
    auto parsed = ParseSendRequest(body);
    if (auto* error = std::get_if<PushSendError>(&parsed)) return Fail(path, *error);
    auto& request = std::get<PushSendRequest>(parsed);
    std::uint64_t id = 0;
    // The token is not logged: it may be this device's old one.
    if (!SameToken(request.token, CurrentToken()))
      return Fail(path, {404, "NOT_FOUND", "the message's token is not this device's (UNREGISTERED)"});
    {
      std::lock_guard lock(mutex);
      // The room check, the insertion and the scheduling share one lock, so a drain that is just
      // ending either sees the new message or has already cleared drainScheduled.
      if (inbox.size() >= limits.maxPending) {
        log.Error("PushChannel Receive path[" + std::string(path) + "] error[" + std::to_string(inbox.size()) +
                  " messages wait for delivery; the sender must retry later]");
        // Uses ErrorResponse, not Fail, because the line above has already logged this refusal in
        // more detail.
        return ErrorResponse({429, "RESOURCE_EXHAUSTED", "too many messages wait for delivery; retry later"});
      }
      inbox.push_back(std::move(request.message));
      // Ids start at 1 for each Core, and refused messages use none up.
      id = ++accepted;
      ScheduleDrainLocked();
    }
    return {200, JsonObject("name", "projects/" + std::string(project) + "/messages/" + std::to_string(id))};
  }

  // The sender must show the current token to replace it, and the answer is the one place where it
  // learns the new one.
  HttpResponse Refresh(std::string_view path, std::string_view body) {
    auto parsed = ParseRefreshRequest(body);
    if (auto* error = std::get_if<PushSendError>(&parsed)) return Fail(path, *error);
    if (!SameToken(std::get<PushRefreshRequest>(parsed).token, CurrentToken()))
      return Fail(path, {404, "NOT_FOUND", "the token is not this device's (UNREGISTERED)"});
    std::string error;
    const auto fresh = Replace(&error);
    if (!fresh) return Fail(path, {500, "INTERNAL", "the new token cannot be kept: " + error});
    return {200, JsonObject("token", *fresh)};
  }

  // Any thread: writes the new token, then hands it to the main thread.
  std::optional<std::string> Replace(std::string* error) {
    // Held through storing, assigning and posting, so that two refreshes at once cannot mix: the
    // token in memory is the last one stored, and the posts follow the same order. If storing
    // fails, the token in memory stays as it was.
    std::lock_guard lock(mutex);
    auto fresh = store.Replace(error);
    if (!fresh) return std::nullopt;
    token = *fresh;
    engine::MainThreadQueue::Post([weak = channel, fresh = *fresh] {
      if (auto channel = weak.lock()) channel->DeliverToken(fresh, std::nullopt);
    });
    return fresh;
  }
};

namespace {

// One HTTP/1.1 connection: requests read with http_parser, one at a time,
// each answered before the next is read; idle connections are closed.
template <class Socket>
class Connection : public std::enable_shared_from_this<Connection<Socket>> {
 public:
  // socket_ is declared before timer_, so the timer takes its executor from the socket already
  // moved in, not from the emptied parameter.
  Connection(Socket socket, std::shared_ptr<PushChannel::Core> core)
      : socket_(std::move(socket)), timer_(socket_.get_executor()), core_(std::move(core)) {
    // Paired with the destructor, so the count follows the lifetime of the objects, and a closed
    // connection counts until its last handler is gone.
    ++core_->connections;
    http_parser_init(&parser_, HTTP_REQUEST);
    // The C callbacks get back to this object through data, so it must stay at one address; shared
    // ownership keeps it there.
    parser_.data = this;
  }
  ~Connection() { --core_->connections; }

  void Start() { Read(); }

 private:
  static const http_parser_settings& Settings() {
    static const http_parser_settings settings = [] {
      http_parser_settings s;
      http_parser_settings_init(&s);
      s.on_url = [](http_parser* p, const char* at, std::size_t n) { return Self(p).OnUrl(at, n); };
      s.on_header_field = [](http_parser* p, const char*, std::size_t n) { return Self(p).CountHeader(n); };
      s.on_header_value = [](http_parser* p, const char*, std::size_t n) { return Self(p).CountHeader(n); };
      s.on_headers_complete = [](http_parser* p) { return Self(p).OnHeadersComplete(); };
      s.on_body = [](http_parser* p, const char* at, std::size_t n) { return Self(p).OnBody(at, n); };
      s.on_message_complete = [](http_parser* p) {
        Self(p).complete_ = true;
        // Stops the parser at the end of one request. Otherwise the bytes of a second request in
        // the same read would be added to this one's url_ and body_.
        http_parser_pause(p, 1);
        return 0;
      };
      return s;
    }();
    return settings;
  }
  static Connection& Self(http_parser* p) { return *static_cast<Connection*>(p->data); }

  int OnUrl(const char* at, std::size_t n) {
    // The parser may deliver a URL in several pieces, so the limit applies to the sum. A non-zero
    // return makes the parser stop with an error, and the flag tells Feed which answer to give.
    if (url_.size() + n > kMaxUrlBytes) return headers_too_large_ = true, -1;
    url_.append(at, n);
    return 0;
  }
  int CountHeader(std::size_t n) {
    // Names and values count, separators do not. The sum covers one request and starts again in
    // NextRequest.
    header_bytes_ += n;
    if (header_bytes_ > core_->limits.maxHeaderBytes) return headers_too_large_ = true, -1;
    return 0;
  }
  // Must fail with -1: http_parser takes a 1 from this callback to mean that the request has no
  // body. The flag is tested because content_length holds a number from the client only when that
  // header was sent.
  int OnHeadersComplete() {
    // Refused before a byte of the body is read.
    if ((parser_.flags & F_CONTENTLENGTH) && parser_.content_length > core_->limits.maxBodyBytes)
      return body_too_large_ = true, -1;
    return 0;
  }
  int OnBody(const char* at, std::size_t n) {
    // Catches chunked bodies, which announce no total length in advance.
    if (body_.size() + n > core_->limits.maxBodyBytes) return body_too_large_ = true, -1;
    body_.append(at, n);
    return 0;
  }

  void Read() {
    // Setting a new expiry cancels the earlier wait, whose handler then gets an error and returns.
    // The time also runs on while the answer is being written.
    timer_.expires_after(core_->limits.idleTimeout);
    // A weak pointer, so that the timer alone does not keep a finished connection alive.
    timer_.async_wait([weak = this->weak_from_this()](const std::error_code& ec) {
      if (ec) return;
      if (auto self = weak.lock()) self->Close();
    });
    // No list of connections exists; the pending read or write owns the object, and it is
    // destroyed when the last such handler is released.
    socket_.async_read_some(asio::buffer(buffer_),
                            [self = this->shared_from_this()](const std::error_code& ec, std::size_t n) {
                              if (ec) return self->Close();
                              self->Feed(self->buffer_.data(), n);
                            });
  }

  void Feed(const char* data, std::size_t n) {
    const std::size_t parsed = http_parser_execute(&parser_, &Settings(), data, n);
    const auto error = HTTP_PARSER_ERRNO(&parser_);
    // Checked before error, because the pause set at the end of a request is itself reported as an
    // error code.
    if (complete_) {
      // Bytes behind the request belong to the next one and are kept until this one is answered.
      pending_.assign(data + parsed, n - parsed);
      const HttpResponse response = core_->Handle(parser_.method, url_, body_);
      // A peer that sent a bad request gets no second one on this connection.
      return Respond(response, response.status == 200 && http_should_keep_alive(&parser_) != 0);
    }
    if (error != HPE_OK) {
      // The URL may not have arrived yet when parsing fails, so the log line gets a dash in its
      // place.
      const std::string path = url_.empty() ? "-" : url_.substr(0, url_.find('?'));
      if (body_too_large_)
        return Respond(
            core_->Fail(path, {413, "INVALID_ARGUMENT",
                               "the request is larger than " + std::to_string(core_->limits.maxBodyBytes) + " bytes"}),
            false);
      if (headers_too_large_)
        return Respond(core_->Fail(path, {431, "INVALID_ARGUMENT", "the request's headers are too large"}), false);
      return Respond(core_->Fail(path, {400, "INVALID_ARGUMENT",
                                        std::string("malformed HTTP request: ") + http_errno_description(error)}),
                     false);
    }
    // The request is still incomplete; the parser and the collected strings keep their state for
    // the next read.
    Read();
  }

  void Respond(const HttpResponse& response, bool keepAlive) {
    // The write continues after this method returns, so the text lives in a shared string that the
    // handler holds until the write ends.
    auto text = std::make_shared<std::string>(ResponseText(response, keepAlive));
    asio::async_write(socket_, asio::buffer(*text),
                      [self = this->shared_from_this(), text, keepAlive](const std::error_code& ec, std::size_t) {
                        if (ec || !keepAlive) return self->Close();
                        self->NextRequest();
                      });
  }

  // The two too-large flags are not reset, since each answer given for them closes the connection.
  void NextRequest() {
    complete_ = false;
    url_.clear();
    body_.clear();
    header_bytes_ = 0;
    http_parser_pause(&parser_, 0);
    if (pending_.empty()) return Read();
    // Moved to a local string because Feed may refill pending_ while it still reads from its
    // input. The clear is needed as a moved-from string has no specified content.
    const std::string rest = std::move(pending_);
    pending_.clear();
    Feed(rest.data(), rest.size());
  }

  // May run more than once: closing ends a pending read with an error, and that handler calls
  // Close again. Errors are ignored for this reason.
  void Close() {
    std::error_code ignored;
    timer_.cancel();
    socket_.shutdown(asio::socket_base::shutdown_both, ignored);
    socket_.close(ignored);
  }

  Socket socket_;
  asio::steady_timer timer_;
  std::shared_ptr<PushChannel::Core> core_;
  http_parser parser_{};
  std::array<char, 4096> buffer_{};
  std::string pending_;  // bytes after a request, read with it
  std::string url_;
  std::string body_;
  std::size_t header_bytes_ = 0;
  bool complete_ = false;
  bool body_too_large_ = false;
  bool headers_too_large_ = false;
};

}  // namespace

// The network thread and what it listens with.
struct PushChannel::Server {
  // Declared first and so destroyed last, after the acceptors and the timer that use it.
  asio::io_context io;
  std::optional<asio::ip::tcp::acceptor> tcp;
  std::optional<asio::local::stream_protocol::acceptor> local;
  asio::steady_timer retry{io};
  std::thread thread;
  PushAddress bound;
  ino_t socketInode = 0;  // of the socket file made, so only that one is removed
  std::shared_ptr<Core> core;

  template <class Acceptor>
  void Accept(Acceptor& acceptor) {
    acceptor.async_accept([this, &acceptor](const std::error_code& ec, typename Acceptor::protocol_type::socket s) {
      // The acceptor was closed, so no further accept is started.
      if (ec == asio::error::operation_aborted) return;
      if (ec) {
        // Out of descriptors and the like: wait a little instead of spinning.
        core->log.Error("PushChannel Accept address[" + bound.ToString() + "] error[" + ec.message() + "]");
        retry.expires_after(std::chrono::milliseconds(100));
        retry.async_wait([this, &acceptor](const std::error_code& waited) {
          if (!waited) Accept(acceptor);
        });
        return;
      }
      // Accepting and counting up both happen on the network thread, so no other connection can
      // slip in between this test and the new object.
      if (core->connections.load() >= core->limits.maxConnections) {
        core->log.Error("PushChannel Accept address[" + bound.ToString() + "] error[more than " +
                        std::to_string(core->limits.maxConnections) + " connections at once; closed]");
        std::error_code ignored;
        s.close(ignored);
      } else {
        std::make_shared<Connection<typename Acceptor::protocol_type::socket>>(std::move(s), core)->Start();
      }
      // Each accept covers one connection, so the next is started after either outcome.
      Accept(acceptor);
    });
  }

  bool Listen(const PushAddress& address, std::string* error) {
    std::error_code ec;
    bound = address;
    if (address.kind == PushAddress::Kind::Tcp) {
      const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(address.host), address.port);
      tcp.emplace(io);
      // Each call returns an error code that is false on success, so the chain stops at the first
      // failure with ec describing it.
      if (!tcp->open(endpoint.protocol(), ec) && !tcp->set_option(asio::socket_base::reuse_address(true), ec) &&
          !tcp->bind(endpoint, ec) && !tcp->listen(asio::socket_base::max_listen_connections, ec)) {
        // Port 0 lets the system choose, and this records the port it chose, so address() gives
        // one that clients can use.
        bound.port = tcp->local_endpoint().port();
        Accept(*tcp);
        return true;
      }
      *error = "cannot listen on " + address.ToString() + ": " + ec.message();
      return false;
    }
    // Has to come before bind, which fails when the path already exists.
    if (!ClearStaleSocket(address.path, error)) return false;
    local.emplace(io);
    const asio::local::stream_protocol::endpoint endpoint(address.path);
    if (local->open(endpoint.protocol(), ec) || local->bind(endpoint, ec)) {
      *error = "cannot listen on " + address.ToString() + ": " + ec.message();
      return false;
    }
    struct stat made {};
    // The mode is set between bind and listen: a socket that does not listen yet refuses
    // connections, so nobody connects under the wider default mode. The inode is noted for
    // RemoveSocketFile.
    if (::chmod(address.path.c_str(), 0600) == 0 && ::stat(address.path.c_str(), &made) == 0) socketInode = made.st_ino;
    if (local->listen(asio::socket_base::max_listen_connections, ec)) {
      *error = "cannot listen on " + address.ToString() + ": " + ec.message();
      RemoveSocketFile();
      return false;
    }
    Accept(*local);
    return true;
  }

  // A socket file left by a player that ended without removing it is
  // replaced; a live one, or any other kind of file, is left alone.
  static bool ClearStaleSocket(const std::string& path, std::string* error) {
    struct stat existing {};
    // lstat does not follow links, so a symbolic link counts as a file of another kind and is left
    // in place. If nothing can be found at the path, bind decides.
    if (::lstat(path.c_str(), &existing) != 0) return true;
    if (!S_ISSOCK(existing.st_mode)) {
      *error = "cannot listen on unix:" + path + ": the path exists and is not a socket";
      return false;
    }
    asio::io_context probe_io;
    asio::local::stream_protocol::socket probe(probe_io);
    std::error_code ec;
    // The file outlives the program that made it, so only a connection attempt shows whether
    // somebody still listens.
    probe.connect(asio::local::stream_protocol::endpoint(path), ec);
    if (!ec) {
      *error = "cannot listen on unix:" + path + ": another program listens there";
      return false;
    }
    ::unlink(path.c_str());
    return true;
  }

  // Compares inodes so that a socket another program has since put at the same path stays. Setting
  // socketInode to 0 makes a second call do nothing.
  void RemoveSocketFile() {
    if (bound.kind != PushAddress::Kind::Unix || socketInode == 0) return;
    struct stat now {};
    if (::lstat(bound.path.c_str(), &now) == 0 && now.st_ino == socketInode) ::unlink(bound.path.c_str());
    socketInode = 0;
  }

  void Stop() {
    // The thread is joined before the acceptors are touched, because asio objects must not be used
    // from two threads at once. Must not be called on the network thread.
    io.stop();
    if (thread.joinable()) thread.join();
    std::error_code ignored;
    if (tcp) tcp->close(ignored);
    if (local) local->close(ignored);
    RemoveSocketFile();
  }
};

std::shared_ptr<PushChannel> PushChannel::Open(const PushAddress& address, const std::string& dataFolder,
                                               std::string* error, PushChannelLimits limits) {
  std::string ignored;
  if (!error) error = &ignored;
  std::shared_ptr<PushChannel> channel(new PushChannel());
  channel->core_ = std::make_shared<Core>(limits, dataFolder);
  // Set before the thread starts and not changed afterwards, so both threads can copy it without
  // the mutex.
  channel->core_->channel = channel;
  const auto token = channel->core_->store.LoadOrCreate(error);
  if (!token) return nullptr;
  channel->core_->token = *token;

  channel->server_ = std::make_unique<Server>();
  channel->server_->core = channel->core_;
  // On failure the channel is dropped here, and its destructor runs Close on a server whose thread
  // never started, which Stop allows for.
  if (!channel->server_->Listen(address, error)) return nullptr;
  Server& server = *channel->server_;
  server.thread = std::thread([&server] {
    // run() returns normally only when the context is stopped or has no work left; after an
    // exception it can be called again as it is.
    for (;;) {
      try {
        server.io.run();
        return;
      } catch (const std::exception& e) {
        // A handler that throws (out of memory) loses its connection, not the channel.
        engine::Log::Error(std::string("PushChannel Run error[") + e.what() + "]");
      }
    }
  });
  return channel;
}

PushChannel::~PushChannel() { Close(); }

void PushChannel::Close() {
  // A second call, such as the destructor's after an explicit Close, ends here. core_ stays, so
  // Token and RefreshToken still work on a closed channel.
  if (!server_) return;
  server_->Stop();
  server_->core->log.Flush();
  server_.reset();
  std::lock_guard lock(core_->mutex);
  // Messages not yet delivered are discarded; a drain still in the queue then finds nothing to
  // deliver.
  core_->inbox.clear();
}

// A closed channel gives the default address. The reference into the server is valid only until
// Close.
const PushAddress& PushChannel::address() const {
  static const PushAddress none;
  return server_ ? server_->bound : none;
}

std::string PushChannel::Token() const { return core_->CurrentToken(); }

std::optional<std::string> PushChannel::RefreshToken(std::string* error) { return core_->Replace(error); }

std::size_t PushChannel::PendingCount() const {
  std::lock_guard lock(core_->mutex);
  return core_->inbox.size();
}

PushTask<DependencyStatus> PushChannel::CheckAndFixDependenciesAsync() {
  PushTask<DependencyStatus> task;
  // A closed channel reports UnavailableOther whatever the setting says, and its task ends before
  // the method returns.
  const DependencyStatus status = server_ ? PushServiceSettings::dependencyStatus : DependencyStatus::UnavailableOther;
  // Ends on the network thread, as the service's own check would.
  if (server_)
    asio::post(server_->io, [task, status]() mutable { task.SetResult(status); });
  else
    task.SetResult(status);
  return task;
}

PushTask<void> PushChannel::RequestPermissionAsync() {
  PushTask<void> task;
  const TaskOutcome outcome = PushServiceSettings::permissionOutcome;
  // The same closure runs on the network thread when the channel is open and directly when it is
  // closed.
  auto end = [task, outcome]() mutable {
    if (outcome == TaskOutcome::Canceled)
      task.SetCanceled();
    else if (outcome == TaskOutcome::Faulted)
      task.SetFaulted("the notification permission was refused");
    else
      task.SetResult();
  };
  if (server_)
    asio::post(server_->io, std::move(end));
  else
    end();
  return task;
}

PushMessagingService::HandlerId PushChannel::AddMessageReceived(MessageHandler handler) {
  // 0 stands for no registration; real ids start at 1 and are shared by both kinds of handler.
  if (!handler) return 0;
  messageHandlers_.emplace_back(++lastHandlerId_, std::move(handler));
  std::lock_guard lock(core_->mutex);
  // Messages that came while nobody was subscribed have no drain waiting, because DeliverPending
  // gave it up, so the new handler has to restart it.
  if (!core_->inbox.empty()) core_->ScheduleDrainLocked();
  return lastHandlerId_;
}

void PushChannel::RemoveMessageReceived(HandlerId id) {
  std::erase_if(messageHandlers_, [id](const auto& entry) { return entry.first == id; });
}

PushMessagingService::HandlerId PushChannel::AddTokenReceived(TokenHandler handler) {
  if (!handler) return 0;
  const HandlerId id = ++lastHandlerId_;
  tokenHandlers_.emplace_back(id, std::move(handler));
  // Posted instead of called, so the caller has the id before the handler runs. The token is read
  // at delivery, so a refresh in between is included, and passing id spares the other handlers a
  // repeat.
  engine::MainThreadQueue::Post([weak = weak_from_this(), id] {
    if (auto channel = weak.lock()) channel->DeliverToken(channel->Token(), id);
  });
  return id;
}

void PushChannel::RemoveTokenReceived(HandlerId id) {
  std::erase_if(tokenHandlers_, [id](const auto& entry) { return entry.first == id; });
}

struct PushChannel::Finish {
  explicit Finish(Core& core) : core(core) {}
  // Being a destructor, it runs on the early return, after the full loop and when a handler
  // throws. Without it drainScheduled would stay true and no further drain would be posted.
  ~Finish() { core.FinishDrain(); }
  Core& core;
};

template <class Handler>
bool PushChannel::Registered(const std::vector<std::pair<HandlerId, Handler>>& handlers, HandlerId id) {
  for (const auto& entry : handlers)
    if (entry.first == id) return true;
  return false;
}

void PushChannel::DeliverToken(const std::string& token, std::optional<HandlerId> only) {
  const TokenReceivedEventArgs args{token};
  // Handlers may add or remove handlers while they run, which would upset a loop over the live
  // list. The copy is walked instead: one added meanwhile waits for the next delivery, and one
  // removed is skipped by Registered.
  const auto snapshot = tokenHandlers_;
  for (const auto& [id, handler] : snapshot) {
    if (only && id != *only) continue;
    if (Registered(tokenHandlers_, id)) handler(this, args);
  }
}

void PushChannel::DeliverPending() {
  // Left empty until a handler is known to exist. Otherwise the early return below would run
  // FinishDrain, which would post a new drain again and again while messages wait for a
  // subscriber.
  std::optional<Finish> finish;
  if (messageHandlers_.empty()) {
    // Kept for the first subscriber, which drains them (AddMessageReceived).
    std::lock_guard lock(core_->mutex);
    core_->drainScheduled = false;
    return;
  }
  // Goes on next frame while messages wait, also when a handler throws.
  finish.emplace(*core_);
  // With a limit of 2 and five messages waiting, three drains deliver 2, 2 and 1. The limit keeps
  // a burst from holding up a single frame.
  for (std::size_t delivered = 0; delivered < core_->limits.maxDeliveriesPerFrame; ++delivered) {
    auto message = core_->Pop();
    if (!message) return;
    const MessageReceivedEventArgs args{std::move(*message)};
    // Copied anew for each message, so a handler added during one message gets the next one.
    const auto snapshot = messageHandlers_;
    for (const auto& [id, handler] : snapshot)
      if (Registered(messageHandlers_, id)) handler(this, args);
  }
}

}  // namespace orv::push
