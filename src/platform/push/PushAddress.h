#pragma once
// Where the push channel listens: a loopback TCP port or a Unix socket.
// Written "unix:PATH" (or a path holding "/"), "HOST:PORT" with a loopback
// host (127.0.0.1, ::1 as "[::1]:PORT", localhost) or a bare "PORT" on
// 127.0.0.1. Port 0 asks for any free port.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::push {

struct PushAddress {
  enum class Kind { Tcp, Unix };
  Kind kind = Kind::Tcp;
  std::string host = "127.0.0.1";  // Tcp: a loopback address in numeric form
  std::uint16_t port = 0;          // Tcp
  std::string path;                // Unix

  // None with error set when the text is not an address or names a host that is not loopback.
  static std::optional<PushAddress> Parse(std::string_view text, std::string* error);
  // The text Parse reads back: "unix:PATH" or "HOST:PORT".
  std::string ToString() const;
};

}  // namespace orv::push
