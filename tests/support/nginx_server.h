#pragma once
// nginx serving a folder on 127.0.0.1, for end-to-end tests and benchmarks:
// its configuration, logs and scratch folders live in a temp folder of the
// fixture, the port is a free one picked at start, and the server stops when
// the object goes (or when the test process dies: it is the child's death
// signal). With TLS it serves a certificate made by TestCertificates.
//
//   NginxServer nginx({.root = folder});
//   ASSERT_TRUE(nginx.ok()) << nginx.error();
//   fetch(nginx.Url("/OrvProjectMainManifest.json"));

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "test_support.h"

namespace orv::test {

// A throw-away certificate authority and a server certificate it signed for
// 127.0.0.1 and localhost, made with the openssl command in `folder`.
struct TestCertificates {
  std::filesystem::path caFile;    // the authority's certificate (PEM): what a client trusts
  std::filesystem::path certFile;  // the server's certificate (PEM)
  std::filesystem::path keyFile;   // the server's key (PEM)
  std::string error;               // empty when everything was made
  bool ok() const { return error.empty(); }

  static TestCertificates Make(const std::filesystem::path& folder, std::string_view authorityName = "orv test CA");
};

class NginxServer {
 public:
  struct Options {
    std::filesystem::path root;  // the folder served at "/"
    bool tls = false;
    std::filesystem::path certFile;  // with tls
    std::filesystem::path keyFile;
    // Bytes per second per connection; 0 for no limit (nginx's limit_rate).
    std::size_t limitRate = 0;
    // When set, the http block's servers instead of the folder's: nginx as a
    // proxy. "@PORT@" in it becomes the port picked for nginx to listen on.
    std::string servers;
  };

  explicit NginxServer(Options options);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  bool ok() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" (https with TLS) + path.
  std::string Url(std::string_view path = "") const;
  // nginx's own error log, for failure messages.
  std::string ErrorLog() const;

  static std::filesystem::path Binary();

 private:
  bool Start(const Options& options);
  void Stop();

  TempDir dir_{"orv-nginx"};
  pid_t pid_ = -1;
  int port_ = 0;
  bool tls_ = false;
  std::string error_;
};

}  // namespace orv::test
