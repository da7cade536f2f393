// orv-sim serve: the shot service over HTTP.
#include <cstdio>
#include <memory>
#include <string>

#include "commands.h"
#include "shot_server.h"

namespace orvsim {

namespace {

// Shown below the command's help; the option names in it must match those registered in
// AddServeCommand.
constexpr const char* kServeFormat = R"(Endpoints (bodies are JSON; docs/ORV-SIM.md has the whole format):
  POST /v1/shots    a shot, or a list of at most --max-shots shots; answers the
                    result (or a list of results and error objects, in order)
  POST /v1/verify   a shot with its "claim"; answers identical or the first difference
  GET  /healthz     "ok"
  GET  /metrics     counters and a latency histogram, Prometheus text form
Statuses: 200 answered; 400 malformed JSON or a field of the wrong form (the
  error text in the body); 413 a body over --max-body; 422 over a limit or an
  implausible set-up or claim; 503 overloaded (every worker busy and the
  queue full; Retry-After: 1) or the time budget spent.
Plausibility checks are on unless --no-checks. Stateless: run as many
  instances as needed behind a load balancer (docs/orv-sim-nginx.conf).
Stops on SIGINT or SIGTERM.
)";

// Most options are parsed straight into server. The listen text and noChecks are kept in raw form
// until RunServe turns them into the host, the port and the checks setting.
struct ServeOptions {
  std::string listen = "127.0.0.1:8080";
  ServerOptions server;
  bool noChecks = false;
};

// Throws UsageError for a malformed address, returns kBadInput when the server cannot listen, and
// kOk once Run has returned.
int RunServe(ServeOptions& options) {
  // The last colon separates the port, because an IPv6 address has colons of its own: "[::1]:8080"
  // splits into "[::1]" and "8080".
  const auto colon = options.listen.rfind(':');
  if (colon == std::string::npos) throw orv::cli::UsageError("--listen must be ADDR:PORT, not " + options.listen);
  std::string host = options.listen.substr(0, colon);
  // Brackets only mark off an IPv6 address in the option, so "[::1]" is passed on as "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string port = options.listen.substr(colon + 1);
  // The length and digit tests come before stoul, which would throw on text without digits or on a
  // huge number, and would accept a sign. Five digits reach at most 99999, so "70000" gets as far
  // as the range test and fails there.
  if (host.empty() || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(port) > 65535)
    throw orv::cli::UsageError("--listen must be ADDR:PORT with a port from 0 to 65535, not " + options.listen);
  options.server.host = host;
  options.server.port = static_cast<unsigned short>(std::stoul(port));
  options.server.service.checks = !options.noChecks;
  // Built from the finished options, so host, port and checks must be filled in before this line.
  ShotServer server(options.server);
  if (!server.Listen()) {
    std::fprintf(stderr, "orv-sim serve: %s\n", server.error().c_str());
    return kBadInput;
  }
  // The line a supervisor (or a test) reads to learn the port.
  std::fprintf(stderr, "orv-sim serve: listening on %s:%u\n", options.server.host.c_str(), server.port());
  // Sent before Run takes over the thread, so that whoever waits for the port gets it while the
  // server is running.
  std::fflush(stderr);
  server.Run(true);
  std::fprintf(stderr, "orv-sim serve: stopped\n");
  return kOk;
}

}  // namespace

void AddServeCommand(orv::cli::Program& program) {
  // Shared with the action, so the fields bound below outlive this function and hold the parsed
  // values when RunServe starts.
  auto options = std::make_shared<ServeOptions>();
  auto* serve =
      program.AddCommand("serve", "answer shots and verifications over HTTP", [options] { return RunServe(*options); });
  // An alias into the same shared object: what the parser stores through s is what RunServe hands
  // to the server.
  ServerOptions& s = options->server;
  serve->add_option("--listen", options->listen, "ADDR:PORT to listen on (port 0 picks a free one)")
      ->capture_default_str();
  // The default depends on the machine, so the help gives it in words instead of printing the
  // field's value. The queue option does the same.
  serve->add_option("--workers", s.workers, "threads playing shots (default: one per core)")
      ->check(CLI::Range(1u, 1024u));
  serve->add_option("--queue", s.queue, "requests that may wait for a worker before 503 (default: 4 per worker)")
      ->check(CLI::Range(1u, 100000u));
  // Accepts 1 KiB to 64 MiB.
  serve->add_option("--max-body", s.maxBody, "largest request body, bytes")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1024}, std::size_t{64} << 20));
  serve->add_option("--max-shots", s.maxShotsPerRequest, "most shots in one POST /v1/shots")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, std::size_t{10000}));
  serve->add_option("--budget-ms", s.budgetMs, "time budget of one request, queue wait included, ms")
      ->capture_default_str()
      ->check(CLI::Range(1u, 600000u));
  serve
      ->add_option("--read-timeout-ms", s.readTimeoutMs,
                   "time for a whole request to arrive, and for the next one on a kept-alive connection, ms")
      ->capture_default_str()
      ->check(CLI::Range(10u, 600000u));
  serve->add_option("--max-connections", s.maxConnections, "open connections at most; more are closed at once")
      ->capture_default_str()
      ->check(CLI::Range(1u, 1000000u));
  // Stored in the negative form of the flag; RunServe inverts it into service.checks.
  serve->add_flag("--no-checks", options->noChecks, "play implausible set-ups instead of refusing them");
  serve->footer(kServeFormat);
}

}  // namespace orvsim
