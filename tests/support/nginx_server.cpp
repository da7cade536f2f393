/*
 * Writes an nginx configuration, runs nginx as a direct child process, and makes throw-away
 * certificates with the openssl command. Start picks a port, writes the configuration into the
 * object's temp folder, forks, then polls until the port accepts a connection or the child exits.
 * The constructor repeats this on failure. A positive pid_ marks a running server: Start sets it
 * only on success, and Stop ends the process, reaps it and sets pid_ back to -1.
 */
#include "nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "run_process.h"

namespace orv::test {
namespace fs = std::filesystem;
namespace {

// A port that was free a moment ago; nginx cannot report one it picked itself.
int FreePort() {
  // Binding to port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
  // closed before nginx binds, so another process can take the port in between; Start then fails
  // and the constructor tries again. Returns 0 when bind fails.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

// A completed TCP connect is the whole test; no request or TLS handshake is made, so it serves for
// both http and https.
bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

std::string Config(const fs::path& dir, int port, const NginxServer::Options& o) {
  const std::string d = dir.string();
  std::string c;
  // With no daemon and no master process, the forked pid is itself the serving nginx, so waitpid
  // and signals act on it directly.
  c += "daemon off;\nmaster_process off;\nworker_processes 1;\n";
  c += "pid " + d + "/nginx.pid;\nerror_log " + d + "/error.log warn;\n";
  c += "events { worker_connections 1024; }\n";
  c += "http {\n  access_log off;\n";
  for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
    c += std::string("  ") + kind + "_temp_path " + d + "/" + kind + ";\n";
  }
  c += "  sendfile on;\n  tcp_nopush on;\n  keepalive_requests 1000000;\n";
  c += "  default_type application/octet-stream;\n";
  if (!o.servers.empty()) {
    // The search restarts from the front after each replacement and ends because a port's digits
    // can't form the marker, whose length is the 6. This branch returns early, so root,
    // certificates and limitRate have no effect here, though tls still makes Url say https.
    std::string servers = o.servers;
    for (auto at = servers.find("@PORT@"); at != std::string::npos; at = servers.find("@PORT@"))
      servers.replace(at, 6, std::to_string(port));
    return c + servers + "\n}\n";
  }
  c += "  server {\n    listen 127.0.0.1:" + std::to_string(port) + (o.tls ? " ssl" : "") + ";\n";
  c += "    server_name localhost;\n    root " + fs::absolute(o.root).string() + ";\n";
  if (o.limitRate > 0) {
    // Small sendfile pieces: the rate is only enforced between them.
    c += "    limit_rate " + std::to_string(o.limitRate) + ";\n    sendfile_max_chunk 32k;\n";
  }
  if (o.tls) {
    c += "    ssl_certificate " + fs::absolute(o.certFile).string() + ";\n";
    c += "    ssl_certificate_key " + fs::absolute(o.keyFile).string() + ";\n";
  }
  c += "  }\n}\n";
  return c;
}

}  // namespace

TestCertificates TestCertificates::Make(const fs::path& folder, std::string_view authorityName) {
  TestCertificates certs;
  fs::create_directories(folder);
  certs.caFile = folder / "ca.pem";
  certs.certFile = folder / "server.pem";
  certs.keyFile = folder / "server.key";
  const std::string caKey = (folder / "ca.key").string();
  const std::string csr = (folder / "server.csr").string();
  const std::string ext = (folder / "server.ext").string();
  WriteFile(ext, "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
  // Order matters: the first command makes the authority, the second the server's key and signing
  // request, and the third signs that request with the authority's key. The extension file goes to
  // the third, which puts the address and host name into the signed certificate.
  const std::vector<std::vector<std::string>> steps = {
      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", caKey, "-out",
       certs.caFile.string(), "-days", "2", "-subj", "/CN=" + std::string(authorityName), "-addext",
       "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
      {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", certs.keyFile.string(),
       "-out", csr, "-subj", "/CN=127.0.0.1"},
      {"x509", "-req", "-in", csr, "-CA", certs.caFile.string(), "-CAkey", caKey, "-CAcreateserial", "-out",
       certs.certFile.string(), "-days", "2", "-extfile", ext},
  };
  for (const auto& args : steps) {
    ProcessResult r = RunProcess("openssl", args);
    // Later steps read the files of earlier ones, so the first failure ends the run. The paths are
    // already filled in by then; only ok() tells whether the files were made.
    if (r.exitCode != 0) {
      certs.error = "openssl " + args[0] + " failed: " + r.err;
      return certs;
    }
  }
  return certs;
}

fs::path NginxServer::Binary() {
  for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"}) {
    if (fs::exists(candidate)) return candidate;
  }
  return "nginx";
}

NginxServer::NginxServer(Options options) : tls_(options.tls) {
  // Up to five attempts, each with a newly picked port. If all fail, pid_ is still -1 and error_
  // holds the last reason.
  for (int attempt = 0; attempt < 5 && !Start(options); ++attempt) {
  }
}

NginxServer::~NginxServer() { Stop(); }

bool NginxServer::Start(const Options& options) {
  port_ = FreePort();
  const fs::path conf = dir_ / "nginx.conf";
  WriteFile(conf, Config(dir_.path(), port_, options));
  const std::string binary = Binary().string();
  const std::string prefix = dir_.str() + "/";
  const std::string confPath = conf.string();
  const std::string errorLog = (dir_ / "error.log").string();
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    error_ = "fork failed";
    return false;
  }
  if (pid == 0) {
    // nginx goes with the test process, however that ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after prctl; one that died before it shows
    // as a changed parent pid.
    if (::getppid() != parent) ::_exit(127);
    ::execl(binary.c_str(), binary.c_str(), "-p", prefix.c_str(), "-c", confPath.c_str(), "-e", errorLog.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // An early exit, such as on a port already taken, ends the wait at once instead of after 10
    // seconds, and this call also reaps the child.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      error_ = "nginx exited at start: " + ErrorLog();
      return false;
    }
    if (Accepts(port_)) {
      pid_ = pid;
      error_.clear();
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  error_ = "nginx did not start listening: " + ErrorLog();
  return false;
}

void NginxServer::Stop() {
  // After a failed start pid_ is -1, and kill with -1 would signal every process this user may
  // signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string NginxServer::Url(std::string_view path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string NginxServer::ErrorLog() const {
  std::error_code ec;
  if (!fs::exists(dir_ / "error.log", ec)) return "(no error log)";
  return ReadFile(dir_ / "error.log");
}

}  // namespace orv::test
