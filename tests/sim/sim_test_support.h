#pragma once
// What the orv-sim suites share: the binary run with arguments and standard
// input, the JSON Schema of docs/ checking answers, an orv-sim serve child
// process on a free loopback port, and a small HTTP/1.1 client on raw sockets
// (so tests can also send what no proper client would).

#include <rapidjson/document.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "run_process.h"
#include "test_support.h"

namespace sim_test {

std::filesystem::path SimBinary();
std::filesystem::path DataPath(std::string_view rel);  // tests/data/billiards/<rel>

// Runs orv-sim with args, standard input read from stdinFile.
orv::test::ProcessResult RunSim(const std::vector<std::string>& args, const std::string& stdinFile = "/dev/null");

// A shot input file as one line (JSON lines want no newline inside a shot).
std::string OneLine(const std::filesystem::path& file);

// Random set-up k of the engine's sweep (16 balls) as a shot of format 1,
// with "id": k when withId.
std::string RandomSetupShot(std::uint64_t k, bool withId = true);

// Checks a document against a definition of docs/orv-sim.schema.json
// ("result", "verifyAnswer", "error", "shot", "verifyRequest").
::testing::AssertionResult MatchesSchema(const std::string& json, const std::string& definition);

// orv-sim serve on 127.0.0.1 with a free port; stopped (SIGTERM) when the object goes.
class ServeProcess {
 public:
  explicit ServeProcess(const std::vector<std::string>& extraArgs = {});
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;
  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  std::string Log() const;
  // Sends SIGTERM and waits; the exit code (-1 when killed by a signal).
  int Stop();

 private:
  orv::test::TempDir dir_{"orv-serve"};
  pid_t pid_ = -1;
  int port_ = 0;
};

struct HttpResponse {
  int status = 0;  // 0 when no answer came (connection closed, time-out)
  std::string headers;
  std::string body;
};

// One connection to 127.0.0.1:port, kept alive across requests.
class HttpConnection {
 public:
  explicit HttpConnection(int port, int timeoutMs = 20000);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;
  bool connected() const { return fd_ >= 0; }

  HttpResponse Request(const std::string& method, const std::string& path, const std::string& body = "");
  // Sends raw bytes as they are; returns false when the send fails.
  bool SendRaw(std::string_view bytes);
  // Reads one response; status 0 when the server closed or timed out first.
  HttpResponse ReadResponse();
  // True when the server has closed the connection (reads end of stream within timeoutMs).
  bool ClosedByServer(int timeoutMs);

 private:
  int fd_ = -1;
  std::string pending_;
};

// POST one request on a fresh connection.
HttpResponse Post(int port, const std::string& path, const std::string& body);

}  // namespace sim_test
