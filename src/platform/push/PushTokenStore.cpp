/*
 * Makes random push tokens and keeps one in a file. LoadOrCreate returns the file's text if it has
 * the shape of a token and otherwise falls through to Replace, which hands out a new token only
 * after its write succeeded. Nothing is cached in the object, so each load reads the file again.
 */
#include "platform/push/PushTokenStore.h"

#include <openssl/rand.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/DurableFile.h"

namespace orv::push {
namespace {

constexpr std::size_t kMaxTokenBytes = 512;

std::string Base64Url(const unsigned char* bytes, std::size_t count) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (std::size_t i = 0; i < count; ++i) {
    buffer = (buffer << 8) | bytes[i];
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kAlphabet[(buffer >> bits) & 0x3F]);
    }
  }
  // 16 bytes give 21 full characters and 2 spare bits; the spare bits are filled up with four
  // zeros for a 22nd character, and no "=" padding is added.
  if (bits > 0) out.push_back(kAlphabet[(buffer << (6 - bits)) & 0x3F]);
  return out;
}

template <std::size_t N>
std::string RandomPart() {
  std::array<unsigned char, N> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    throw std::runtime_error("the random number generator failed");
  return Base64Url(bytes.data(), bytes.size());
}

std::optional<std::string> Keep(const std::string& path, const std::string& token, std::string* error) {
  std::error_code ec;
  // The result is not looked at here: a folder that could not be created shows up as a failed
  // write below.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  if (const orv::FileStatus status = orv::WriteFileDurably(path, token, 0600); status.failed()) {
    if (error) *error = "cannot write " + path + ": " + status.reason();
    return std::nullopt;
  }
  return token;
}

}  // namespace

PushTokenStore::PushTokenStore(std::string folder) : folder_(std::move(folder)) {}

std::string PushTokenStore::path() const { return (std::filesystem::path(folder_) / kFileName).string(); }

// 22 + 7 + 128 = 157 characters, within kMaxTokenBytes and the character set LooksLikeToken
// accepts.
std::string PushTokenStore::MakeToken() { return RandomPart<16>() + ":APA91b" + RandomPart<96>(); }

bool PushTokenStore::LooksLikeToken(std::string_view text) {
  if (text.empty() || text.size() > kMaxTokenBytes) return false;
  for (const char c : text) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> PushTokenStore::LoadOrCreate(std::string* error) {
  std::ifstream in(path(), std::ios::binary);
  if (in) {
    // One byte over the limit, so an overlong file is rejected rather than cut to a valid-looking
    // token.
    std::string text(kMaxTokenBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (LooksLikeToken(text)) return text;
  }
  return Replace(error);
}

std::optional<std::string> PushTokenStore::Replace(std::string* error) {
  // MakeToken throws when no random bytes are available; callers get none and the text instead.
  try {
    return Keep(path(), MakeToken(), error);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace orv::push
