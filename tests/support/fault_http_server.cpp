/*
 * Serves configured routes over HTTP on a loopback port and spoils answers on request. One thread
 * runs the asio loop and accepts; each connection gets its own thread, which reads one request,
 * copies its route, records a Hit and writes the answer, then closes. Set, ChangeBody and Remove
 * alter the routes while the server runs, so routes, counters, hits and the connection lists are
 * all guarded by one mutex. The stopping flag, set by the lifetime timer or the destructor, ends
 * pauses and accepting.
 */
#include "fault_http_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <functional>
#include <istream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace orv::test {
namespace {

using asio::ip::tcp;
constexpr std::size_t kMaxRequestHead = 16 * 1024;

// Header names are compared in lower case. The lambda takes unsigned char because tolower is
// undefined for negative values other than EOF.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

std::string_view Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// "bytes=N-" or "bytes=N-M"; none when the header is something else.
std::optional<std::pair<std::size_t, std::optional<std::size_t>>> ParseRange(const std::string& value) {
  constexpr std::string_view prefix = "bytes=";
  if (value.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string bounds = value.substr(prefix.size());
  const auto dash = bounds.find('-');
  // A dash in front is the suffix form, such as "bytes=-5". It gives none, and Serve then answers
  // with the whole body.
  if (dash == std::string::npos || dash == 0) return std::nullopt;
  std::size_t first = 0;
  if (std::from_chars(bounds.data(), bounds.data() + dash, first).ec != std::errc()) return std::nullopt;
  // "bytes=5-" gives 5 with no end; "bytes=2-4" goes on to give 2 and 4, both inclusive.
  if (dash + 1 == bounds.size()) return std::make_pair(first, std::optional<std::size_t>{});
  std::size_t last = 0;
  if (std::from_chars(bounds.data() + dash + 1, bounds.data() + bounds.size(), last).ec != std::errc())
    return std::nullopt;
  return std::make_pair(first, std::optional<std::size_t>{last});
}

}  // namespace

std::string FaultHttpServer::EtagOf(std::string_view body) {
  // FNV-1a: enough for a validator that changes with the body.
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : body) h = (h ^ c) * 1099511628211ULL;
  // The longest text is 36 characters with its terminator: two quotes, 16 hash digits, a dash and
  // up to 16 size digits.
  char text[40];
  std::snprintf(text, sizeof text, "\"%016llx-%zx\"", static_cast<unsigned long long>(h), body.size());
  return text;
}

struct FaultHttpServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  asio::steady_timer lifetime_timer{io};
  std::thread accept_thread;
  std::atomic<bool> stopping{false};
  int port = 0;

  mutable std::mutex mutex;
  std::map<std::string, Route> routes;
  std::map<std::string, int> fault_count;
  std::vector<Hit> hits;
  struct Connection {
    std::thread thread;
    // Shared by the thread and its entry in connections. It is set as the thread's last step,
    // after Handle has released the mutex, so joining such a thread under the lock cannot
    // deadlock.
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::vector<Connection> connections;
  std::set<int> open_fds;

  void Accept() {
    acceptor.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
      if (ec || stopping) return;
      std::lock_guard lock(mutex);
      // Threads that have ended are joined here, so a long test does not pile them up.
      std::erase_if(connections, [](Connection& c) {
        if (!*c.ended) return false;
        c.thread.join();
        return true;
      });
      // Registered before the thread starts and under the same lock, so the destructor finds the
      // descriptor of each accepted connection that is still being handled.
      open_fds.insert(socket.native_handle());
      auto ended = std::make_shared<std::atomic<bool>>(false);
      connections.push_back({std::thread([this, ended, s = std::move(socket)]() mutable {
                               Handle(std::move(s));
                               *ended = true;
                             }),
                             ended});
      // Each async_accept takes one connection, so it must be armed again. After an error or a
      // stop it is not, and the loop runs out of work.
      Accept();
    });
  }

  // Sleeps in small steps; false when the server stops meanwhile.
  bool Pause(std::chrono::milliseconds total) {
    const auto until = std::chrono::steady_clock::now() + total;
    while (std::chrono::steady_clock::now() < until) {
      if (stopping) return false;
      // Steps of at most 10 ms keep shutdown quick even in a long pause; a total of 3 ms sleeps in
      // steps of 3.
      std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(total, std::chrono::milliseconds(10)));
    }
    return !stopping;
  }

  void Handle(tcp::socket socket) {
    const int fd = socket.native_handle();
    asio::error_code ec;
    try {
      Serve(socket);
    } catch (...) {
      // A client that went away mid-answer is an ordinary event here.
    }
    socket.shutdown(tcp::socket::shutdown_both, ec);
    {
      std::lock_guard lock(mutex);
      // Removed before the close: afterwards the system may reuse the number, and the destructor
      // would shut down a stranger's descriptor.
      open_fds.erase(fd);
    }
    socket.close(ec);
  }

  void Serve(tcp::socket& socket) {
    asio::streambuf buffer(kMaxRequestHead);
    // Throws when the client leaves or the head fills the buffer without a blank line. Handle
    // catches that and closes without an answer or a Hit.
    asio::read_until(socket, buffer, "\r\n\r\n");
    std::istream in(&buffer);
    Hit hit;
    std::string line;
    std::getline(in, line);
    {
      // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the method is "GET" and the path "/a".
      // A query string stays part of the path and of the route lookup.
      const auto a = line.find(' ');
      const auto b = line.find(' ', a + 1);
      if (a == std::string::npos || b == std::string::npos) return;
      hit.method = line.substr(0, a);
      hit.path = line.substr(a + 1, b - a - 1);
    }
    while (std::getline(in, line) && line != "\r" && !line.empty()) {
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      hit.headers[Lower(line.substr(0, colon))] = Trim(line.substr(colon + 1));
    }

    Route route;
    bool found = false;
    bool faulty = false;
    {
      std::lock_guard lock(mutex);
      auto it = routes.find(hit.path);
      if (it != routes.end()) {
        found = true;
        // Copied under the lock, so the answer stays consistent while a test changes the route,
        // and slow writes do not hold the mutex.
        route = it->second;
        int& count = fault_count[hit.path];
        // A negative faultTimes spoils each request. With 2, the first two requests fail and the
        // third gets the normal answer.
        faulty = route.fault != Fault::None && (route.faultTimes < 0 || count < route.faultTimes);
        if (faulty) ++count;
      }
    }
    if (!faulty) route.fault = Fault::None;
    // Computed from the intact body, before any range or corruption, so a damaged answer carries
    // the same tag as a good one.
    if (route.etag.empty()) route.etag = EtagOf(route.body);

    auto send_head = [&](int status, std::size_t length,
                         const std::vector<std::pair<std::string, std::string>>& extra) {
      std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(Reason(status)) + "\r\n";
      head += "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n";
      for (const auto& [n, v] : extra) head += n + ": " + v + "\r\n";
      head += "\r\n";
      // A failed write throws, so a Hit is recorded only when the head was written. The lock is
      // taken after the write so that a slow client does not hold up the others.
      asio::write(socket, asio::buffer(head));
      hit.status = status;
      std::lock_guard lock(mutex);
      hits.push_back(hit);
    };
    auto simple = [&](int status, std::string_view text, std::vector<std::pair<std::string, std::string>> extra = {}) {
      send_head(status, text.size(), extra);
      asio::write(socket, asio::buffer(text));
    };

    if (!found) return simple(404, "not found");
    if (route.fault == Fault::NotFound) return simple(404, "not found");
    if (route.fault == Fault::ServerError) return simple(500, "server error");
    if (route.fault == Fault::Redirect) return simple(302, "moved", {{"Location", route.redirectTo}});

    std::vector<std::pair<std::string, std::string>> headers = route.headers;
    headers.emplace_back("ETag", route.etag);
    headers.emplace_back("Last-Modified", route.lastModified);
    if (route.ranges) headers.emplace_back("Accept-Ranges", "bytes");

    std::string_view body = route.body;
    int status = 200;
    const std::size_t total = route.body.size();
    if (route.ranges && hit.headers.count("range")) {
      auto range = ParseRange(hit.headers["range"]);
      bool whole = false;
      if (auto ifRange = hit.headers.find("if-range"); ifRange != hit.headers.end()) {
        // When If-Range matches neither validator, the client's part belongs to another body, and
        // it gets everything with status 200 in place of a range.
        whole = ifRange->second != route.etag && ifRange->second != route.lastModified;
      }
      if (range && !whole) {
        // Also catches an empty body, where any start is out of range, so total - 1 below cannot
        // wrap around.
        if (range->first >= total) {
          return simple(416, "", {{"Content-Range", "bytes */" + std::to_string(total)}});
        }
        // An open or too large end is cut to the last byte. For 10 bytes, "bytes=5-" sends bytes 5
        // to 9, five in all, with Content-Range "bytes 5-9/10".
        const std::size_t last = std::min(range->second.value_or(total - 1), total - 1);
        body = body.substr(range->first, last - range->first + 1);
        status = 206;
        headers.emplace_back("Content-Range", "bytes " + std::to_string(range->first) + "-" + std::to_string(last) +
                                                  "/" + std::to_string(total));
      }
    }

    std::string corrupted;
    // Counts within the part being sent, not the full body: with a range from 100 and faultAt 10,
    // the fault falls on byte 110 of the route's body.
    const std::size_t at = std::min(route.faultAt, body.size());
    switch (route.fault) {
      case Fault::DropMidBody:
        send_head(status, body.size(), headers);
        // The head promises the full length, so closing after `at` bytes shows the client a broken
        // transfer.
        asio::write(socket, asio::buffer(body.substr(0, at)));
        return;
      case Fault::Stall:
        send_head(status, body.size(), headers);
        asio::write(socket, asio::buffer(body.substr(0, at)));
        // Holds the connection open and silent until the server stops; only the client's own
        // time-out can end it sooner.
        while (Pause(std::chrono::milliseconds(50))) {
        }
        return;
      case Fault::CorruptBytes:
        corrupted = std::string(body);
        // XOR with a non-zero value always changes the byte, and the length stays right, so only a
        // check of the content can notice. An index past the end falls on the last byte.
        if (!corrupted.empty()) corrupted[std::min(at, corrupted.size() - 1)] ^= 0x5a;
        send_head(status, corrupted.size(), headers);
        asio::write(socket, asio::buffer(corrupted));
        return;
      case Fault::LengthTooLong:
        send_head(status, body.size() + 100, headers);
        asio::write(socket, asio::buffer(body));
        return;
      case Fault::LengthTooShort:
        // Announces `at` bytes but sends the whole body, so the surplus arrives after the point
        // where the client considers the answer complete.
        send_head(status, at, headers);
        asio::write(socket, asio::buffer(body));
        return;
      case Fault::SlowDrip:
        send_head(status, body.size(), headers);
        // dripBytes is the loop step and must be above zero. Ten bytes with a step of 4 go out as
        // 4, 4 and 2, with a pause after each.
        for (std::size_t i = 0; i < body.size(); i += route.dripBytes) {
          asio::write(socket, asio::buffer(body.substr(i, route.dripBytes)));
          if (!Pause(route.dripDelay)) return;
        }
        return;
      default:
        send_head(status, body.size(), headers);
        if (hit.method != "HEAD") asio::write(socket, asio::buffer(body));
        return;
    }
  }
};

FaultHttpServer::FaultHttpServer(std::chrono::seconds lifetime) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  // Port 0 lets the system choose a free one, which is known only after bind. Listening starts
  // before the constructor returns, so a client can connect at once.
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  s.acceptor.open(endpoint.protocol());
  s.acceptor.set_option(tcp::acceptor::reuse_address(true));
  s.acceptor.bind(endpoint);
  s.acceptor.listen();
  s.port = s.acceptor.local_endpoint().port();
  s.lifetime_timer.expires_after(lifetime);
  // Limits how long a forgotten server accepts. A cancelled timer arrives with an error and does
  // nothing.
  s.lifetime_timer.async_wait([&s](const asio::error_code& ec) {
    if (ec) return;
    s.stopping = true;
    asio::error_code ignored;
    s.acceptor.close(ignored);
  });
  s.Accept();
  s.accept_thread = std::thread([&s] { s.io.run(); });
}

FaultHttpServer::~FaultHttpServer() {
  Impl& s = *impl_;
  s.stopping = true;
  s.io.stop();
  // The accepting thread must be gone first, since it could otherwise add connections after the
  // list is taken below.
  s.accept_thread.join();
  std::vector<Impl::Connection> connections;
  {
    std::lock_guard lock(s.mutex);
    for (int fd : s.open_fds) ::shutdown(fd, SHUT_RDWR);  // wakes reads that wait for a client
    // Taken out under the lock but joined without it, because each ending Handle needs the mutex
    // to remove its descriptor.
    connections.swap(s.connections);
  }
  for (auto& c : connections) c.thread.join();
}

int FaultHttpServer::port() const { return impl_->port; }

std::string FaultHttpServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

void FaultHttpServer::Set(const std::string& path, Route route) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes[path] = std::move(route);
  // Starts the count afresh, so a route set again shows its fault faultTimes more times.
  impl_->fault_count.erase(path);
}

void FaultHttpServer::ChangeBody(const std::string& path, std::string body) {
  std::lock_guard lock(impl_->mutex);
  // An unknown path creates a default route. The fault count is kept, unlike in Set, and the
  // cleared tag makes Serve derive a new one from the new body.
  Route& route = impl_->routes[path];
  route.body = std::move(body);
  route.etag.clear();
}

void FaultHttpServer::Remove(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes.erase(path);
}

std::vector<FaultHttpServer::Hit> FaultHttpServer::Hits() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->hits;
}

std::vector<FaultHttpServer::Hit> FaultHttpServer::HitsOf(std::string_view path) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<Hit> out;
  for (const auto& h : impl_->hits) {
    if (h.path == path) out.push_back(h);
  }
  return out;
}

void FaultHttpServer::ClearHits() {
  std::lock_guard lock(impl_->mutex);
  impl_->hits.clear();
}

}  // namespace orv::test
