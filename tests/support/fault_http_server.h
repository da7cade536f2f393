#pragma once
// A small HTTP/1.1 server of ours on 127.0.0.1 (an ephemeral port) that
// serves bodies from memory and breaks them on request: a connection dropped
// mid-body, a stall, bytes that differ from the announced ones, a status of
// 404 or 500, a Content-Length that lies, a slow drip, a redirect, ranges on
// or off. Routes may change while it runs (a body that changes between runs).
// Every connection is closed after one answer. The server stops when the
// object goes, and by itself after `lifetime`, so a hung test cannot keep it.
//
//   FaultHttpServer server;
//   server.Serve("/a.bin", bytes);
//   server.Set("/b.bin", {.body = bytes, .fault = FaultHttpServer::Fault::DropMidBody, .faultAt = 100});
//   fetch(server.Url("/a.bin"));

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::test {

class FaultHttpServer {
 public:
  enum class Fault {
    None,
    DropMidBody,     // the full length announced, faultAt bytes sent, then the connection closed
    Stall,           // faultAt bytes sent, then nothing until the client gives up
    CorruptBytes,    // the byte at faultAt flipped; length and headers as for the true body
    LengthTooLong,   // Content-Length 100 more than the body, body sent, connection closed
    LengthTooShort,  // Content-Length faultAt, the whole body sent after it
    SlowDrip,        // dripBytes at a time, dripDelay apart
    NotFound,        // 404
    ServerError,     // 500
    Redirect,        // 302 to redirectTo
  };

  struct Route {
    std::string body;
    Fault fault = Fault::None;
    std::size_t faultAt = 0;
    // How many requests meet the fault before the route is served cleanly; -1: all.
    int faultTimes = -1;
    std::size_t dripBytes = 1024;
    std::chrono::milliseconds dripDelay{5};
    std::string redirectTo;  // a path of this server or a whole URL
    // Honour Range (and If-Range against the ETag and Last-Modified below).
    bool ranges = true;
    // Validators; an empty ETag is made from the body, so a new body has a new one.
    std::string etag;
    std::string lastModified = "Mon, 01 Jan 2024 00:00:00 GMT";
    std::vector<std::pair<std::string, std::string>> headers;
  };

  // What the server was asked.
  struct Hit {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    int status = 0;
  };

  explicit FaultHttpServer(std::chrono::seconds lifetime = std::chrono::seconds(300));
  ~FaultHttpServer();
  FaultHttpServer(const FaultHttpServer&) = delete;
  FaultHttpServer& operator=(const FaultHttpServer&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>" + path.
  std::string Url(std::string_view path) const;

  void Set(const std::string& path, Route route);
  void Serve(const std::string& path, std::string body) { Set(path, Route{.body = std::move(body)}); }
  // Replaces a route's body (its ETag follows) and keeps the rest of it.
  void ChangeBody(const std::string& path, std::string body);
  void Remove(const std::string& path);

  std::vector<Hit> Hits() const;
  std::vector<Hit> HitsOf(std::string_view path) const;
  void ClearHits();

  // The ETag the server sends for a body.
  static std::string EtagOf(std::string_view body);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace orv::test
