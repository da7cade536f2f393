#pragma once
// orv-sim's HTTP service: POST /v1/shots, POST /v1/verify, GET /healthz and
// GET /metrics, on Boost.Beast. Connections are served asynchronously by a
// few network threads, so slow clients hold no worker; shots are played by a
// pool of workers, and a request that finds the workers and the bounded queue
// full is answered 503 at once. Nothing is kept between requests.

#include <cstddef>
#include <memory>
#include <string>

#include "shot_service.h"

namespace orvsim {

struct ServerOptions {
  std::string host = "127.0.0.1";
  unsigned short port = 8080;  // 0 picks a free one
  unsigned workers = 0;        // threads playing shots; 0 for one per core
  unsigned queue = 0;          // requests waiting for a worker; 0 for 4 per worker
  unsigned networkThreads = 2;
  std::size_t maxBody = 1 << 20;        // bytes of one request body
  std::size_t maxShotsPerRequest = 64;  // entries of a list posted to /v1/shots
  unsigned budgetMs = 2000;             // work time of one request, queue wait included
  unsigned readTimeoutMs = 10000;       // for a whole request to arrive, and between kept-alive requests
  unsigned maxConnections = 1024;
  ServiceOptions service;
};

class ShotServer {
 public:
  explicit ShotServer(ServerOptions options);
  ~ShotServer();
  ShotServer(const ShotServer&) = delete;
  ShotServer& operator=(const ShotServer&) = delete;

  // Binds and listens; false with error() when the address cannot be used.
  bool Listen();
  const std::string& error() const;
  // The port it listens on (the one picked when asked for 0).
  unsigned short port() const;
  // Serves until Stop (or SIGINT/SIGTERM when handleSignals), then returns.
  void Run(bool handleSignals);
  void Stop();

  // The server's insides, shared with its connections.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace orvsim
