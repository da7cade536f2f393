/*
 * Turns the text form of a listening address into a PushAddress and back. Parse first decides
 * between a Unix path and TCP, then checks the port and accepts only a loopback host, which it
 * stores in numeric form. ToString writes a form that Parse takes again.
 */
#include "platform/push/PushAddress.h"

#include <asio/ip/address.hpp>
#include <charconv>

namespace orv::push {
namespace {

// A Unix socket path must fit sockaddr_un's sun_path with its terminating zero.
constexpr std::size_t kMaxSocketPath = 107;

// from_chars accepts neither a sign nor leading spaces, and the end check refuses trailing
// characters, so "80a" and "+80" both fail.
std::optional<std::uint16_t> ParsePort(std::string_view text) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<PushAddress> Fail(std::string* error, std::string why) {
  if (error) *error = std::move(why);
  return std::nullopt;
}

}  // namespace

std::optional<PushAddress> PushAddress::Parse(std::string_view text, std::string* error) {
  PushAddress address;
  if (text.starts_with("unix:") || text.find('/') != std::string_view::npos) {
    address.kind = Kind::Unix;
    address.path = std::string(text.starts_with("unix:") ? text.substr(5) : text);
    if (address.path.empty()) return Fail(error, "no socket path after \"unix:\"");
    if (address.path.size() > kMaxSocketPath)
      return Fail(error, "the socket path is longer than " + std::to_string(kMaxSocketPath) + " bytes");
    if (address.path.find('\0') != std::string::npos) return Fail(error, "the socket path holds a zero byte");
    return address;
  }
  std::string_view host = "127.0.0.1";
  std::string_view port = text;
  // The last colon separates the port, so "[::1]:80" splits into "[::1]" and "80". An IPv6 address
  // without a port does not work: "::1" splits into ":" and "1", and ":" is no address.
  if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  }
  const auto number = ParsePort(port);
  if (!number) return Fail(error, "\"" + std::string(text) + "\" is not a port, HOST:PORT or unix:PATH");
  address.port = *number;
  // Replaced by hand because make_address reads numeric addresses and resolves no names.
  if (host == "localhost") host = "127.0.0.1";
  std::error_code ec;
  const auto ip = asio::ip::make_address(std::string(host), ec);
  if (ec) return Fail(error, "\"" + std::string(host) + "\" is not a numeric address or localhost");
  if (!ip.is_loopback()) return Fail(error, "\"" + std::string(host) + "\" is not a loopback address");
  address.host = ip.to_string();
  return address;
}

std::string PushAddress::ToString() const {
  if (kind == Kind::Unix) return "unix:" + path;
  // Only an IPv6 host holds a colon, and it needs brackets to keep its colons apart from the
  // port's.
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace orv::push
