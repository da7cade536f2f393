/*
 * Runs the orv-sim binary for tests and examines its answers. RunSim waits for the program to end
 * and returns its exit code and both outputs, while ServeProcess keeps a server child alive and
 * learns its port from its log. HttpConnection talks to such a port: Request builds the text,
 * SendRaw writes it, and ReadResponse cuts one answer out of the received bytes. Check ok() before
 * using port(), which stays 0 when the server did not come up.
 */
#include "sim_test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rapidjson/error/en.h>
#include <rapidjson/schema.h>
#include <rapidjson/stringbuffer.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "exact_json.h"
#include "shot_setups.h"

extern char** environ;

namespace sim_test {

namespace fs = std::filesystem;

fs::path SimBinary() { return ORV_SIM_BINARY; }

fs::path DataPath(std::string_view rel) { return orv::test::SourcePath("tests/data/billiards") / rel; }

// Both outputs go to files, so the child cannot block on a full pipe while the parent sits in
// waitpid. The files are read before capture goes out of scope. There is no time limit here.
orv::test::ProcessResult RunSim(const std::vector<std::string>& args, const std::string& stdinFile) {
  orv::test::TempDir capture("orv-sim-run");
  const std::string outPath = (capture / "out").string();
  const std::string errPath = (capture / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdinFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> all{SimBinary().string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into the strings of `all`, which must not change or go away until the spawn
  // call has returned.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start orv-sim");
  int status = 0;
  waitpid(pid, &status, 0);
  orv::test::ProcessResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = orv::test::ReadFile(outPath);
  result.err = orv::test::ReadFile(errPath);
  return result;
}

std::string OneLine(const fs::path& file) {
  std::string text = orv::test::ReadFile(file);
  std::string line;
  // JSON allows no raw line break inside a string, so dropping these characters removes only white
  // space between tokens.
  for (const char c : text)
    if (c != '\n' && c != '\r') line += c;
  return line;
}

::testing::AssertionResult MatchesSchema(const std::string& json, const std::string& definition) {
  // Parsed on the first call and kept for later ones. If the lambda throws, the static stays
  // uninitialised and the next call tries again.
  static const rapidjson::Document schemaFile = [] {
    rapidjson::Document d;
    const std::string text = orv::test::ReadFile(orv::test::SourcePath("docs/orv-sim.schema.json"));
    d.Parse(text.c_str(), text.size());
    if (d.HasParseError()) throw std::runtime_error("docs/orv-sim.schema.json does not parse");
    return d;
  }();
  // A root that refers to the one definition, with the file's definitions beside it.
  rapidjson::Document root(rapidjson::kObjectType);
  auto& a = root.GetAllocator();
  root.AddMember("$ref", rapidjson::Value(("#/definitions/" + definition).c_str(), a), a);
  // AddMember moves its arguments, so the definitions are deep-copied with root's allocator and
  // the shared schemaFile stays intact.
  root.AddMember("definitions", rapidjson::Value(schemaFile["definitions"], a), a);
  const rapidjson::SchemaDocument schema(root);
  rapidjson::Document doc;
  doc.Parse(json.c_str(), json.size());
  if (doc.HasParseError())
    return ::testing::AssertionFailure() << "not JSON: " << rapidjson::GetParseError_En(doc.GetParseError()) << ": "
                                         << json.substr(0, 200);
  rapidjson::SchemaValidator validator(schema);
  if (doc.Accept(validator)) return ::testing::AssertionSuccess();
  rapidjson::StringBuffer where, rule;
  validator.GetInvalidSchemaPointer().StringifyUriFragment(rule);
  validator.GetInvalidDocumentPointer().StringifyUriFragment(where);
  return ::testing::AssertionFailure() << "not a " << definition << ": " << where.GetString() << " breaks "
                                       << rule.GetString() << " (" << validator.GetInvalidSchemaKeyword() << ") in "
                                       << json.substr(0, 300);
}

ServeProcess::ServeProcess(const std::vector<std::string>& extraArgs) {
  const std::string log = (dir_ / "serve.log").string();
  std::vector<std::string> all{SimBinary().string(), "serve", "--listen", "127.0.0.1:0"};
  all.insert(all.end(), extraArgs.begin(), extraArgs.end());
  // Taken before the fork, so that the child can tell whether its parent is still the same
  // process.
  const pid_t parent = ::getpid();
  // A plain fork leaves room to call prctl before the exec. On Linux the death signal follows the
  // thread that forked, so create this object on a thread that outlives the need for the server.
  pid_ = ::fork();
  if (pid_ == 0) {
    // The server goes with the test process, however that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal would ever arrive. The child has a
    // new parent by then, so it leaves by itself.
    if (::getppid() != parent) ::_exit(127);
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string text = Log();
    const auto at = text.find("listening on 127.0.0.1:");
    if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
      port_ = std::atoi(text.c_str() + at + std::strlen("listening on 127.0.0.1:"));
      return;
    }
    int status = 0;
    // A server that ends early is reaped here and pid_ cleared, so the wait does not run its full
    // 20 s and Stop has nothing to signal.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ServeProcess::~ServeProcess() { Stop(); }

std::string ServeProcess::Log() const {
  std::error_code ec;
  // The child creates the log after the fork, so the first polls may come before the file exists.
  if (!fs::exists(dir_ / "serve.log", ec)) return {};
  return orv::test::ReadFile(dir_ / "serve.log");
}

int ServeProcess::Stop() {
  // Covers a server that ended during start-up and a second call, such as the destructor's after
  // an explicit Stop.
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  // A server that does not stop within 20 s is killed: the test fails on the exit code.
  for (int i = 0; i < 2000; ++i) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return -1;
}

HttpConnection::HttpConnection(int port, int timeoutMs) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 µs. It is set
  // before connect so that Linux applies the send limit to connecting as well.
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  // Without Nagle's delay, small pieces passed to SendRaw go out at once instead of waiting for an
  // acknowledgement.
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

HttpConnection::~HttpConnection() {
  if (fd_ >= 0) ::close(fd_);
}

bool HttpConnection::SendRaw(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the peer into an error return, where SIGPIPE would end the test process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// One recv can bring the end of one response and the start of the next, so bytes are collected in
// pending_ and only those of this response are removed. The status is filled in last: if the body
// breaks off, headers are set but status is still 0.
HttpResponse HttpConnection::ReadResponse() {
  HttpResponse r;
  auto fill = [&] {
    char buf[65536];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
  };
  std::size_t end;
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill()) return r;
  }
  r.headers = pending_.substr(0, end + 4);
  pending_.erase(0, end + 4);
  // Without a Content-Length header the body is taken as empty, and whatever follows the head
  // stays in pending_.
  std::size_t length = 0;
  std::string lower = r.headers;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (const auto at = lower.find("content-length:"); at != std::string::npos)
    length = std::strtoul(lower.c_str() + at + 15, nullptr, 10);
  while (pending_.size() < length) {
    if (!fill()) return r;
  }
  r.body = pending_.substr(0, length);
  pending_.erase(0, length);
  // The code starts after the nine characters of "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives 200.
  r.status = std::atoi(r.headers.c_str() + 9);
  return r;
}

HttpResponse HttpConnection::Request(const std::string& method, const std::string& path, const std::string& body) {
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  // Only a POST announces its body. With another method a non-empty body is still sent, but
  // without a length.
  if (method == "POST")
    request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n" + body;
  if (!SendRaw(request)) return {};
  return ReadResponse();
}

bool HttpConnection::ClosedByServer(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char c;
  // Peeking leaves a waiting byte for ReadResponse. Zero means end of stream; unread data or a
  // reset gives false, even if the server has closed behind that data.
  return ::recv(fd_, &c, 1, MSG_PEEK) == 0;
}

HttpResponse Post(int port, const std::string& path, const std::string& body) {
  HttpConnection c(port);
  return c.Request("POST", path, body);
}

// Builds the text by hand; for k = 7 with an id it starts {"format":1,"id":7,"balls":[{"x":.
// Position, velocity and w are dereferenced unchecked, so LayRandomSetup must have set them for
// all the balls.
std::string RandomSetupShot(std::uint64_t k, bool withId) {
  billiards_test::ShotTable table(16);
  billiards_test::LayRandomSetup(table, k);
  std::string out = "{\"format\":1,";
  if (withId) out += "\"id\":" + std::to_string(k) + ",";
  out += "\"balls\":[";
  auto append = [&out](const char* name, double value) {
    out += name;
    orvsim::AppendDouble(out, value);
  };
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& b = table.ball(i);
    out += i ? "," : "";
    append("{\"x\":", b.position->x);
    append(",\"y\":", b.position->y);
    append(",\"vx\":", b.velocity->x);
    append(",\"vy\":", b.velocity->y);
    append(",\"w\":{\"x\":", b.w->x);
    append(",\"y\":", b.w->y);
    append(",\"z\":", b.w->z);
    // Closes w and then the ball that the first append opened.
    out += "}}";
  }
  return out + "]}";
}

}  // namespace sim_test
