/*
 * Loads reference cases from JSON and converts between hex, text and byte vectors, so that tests
 * can feed the ciphers and compare their results.
 */
#pragma once
// Reading the crypto reference files of tests/data/crypto.

#include <rapidjson/document.h>

#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "test_support.h"

namespace orv::test {

// Two digits make one byte, so "0aff" gives 0x0a, 0xff; an odd length throws.
inline std::vector<std::uint8_t> FromHex(std::string_view hex) {
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length");
  std::vector<std::uint8_t> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
  return bytes;
}

inline std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

inline std::string Text(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// Each file is parsed on first request and cached. Map nodes do not move, so returned references
// stay valid when other files are loaded later.
inline const rapidjson::Document& CryptoVectors(const char* file) {
  static std::map<std::string, rapidjson::Document> loaded;
  auto [it, fresh] = loaded.try_emplace(file);
  if (fresh) {
    const std::string json = ReadFile(SourcePath(std::string("tests/data/crypto/") + file));
    it->second.Parse(json.c_str());
    if (it->second.HasParseError()) throw std::runtime_error(std::string("cannot parse ") + file);
  }
  return it->second;
}

// Passing the length keeps embedded zero bytes.
inline std::string Str(const rapidjson::Value& object, const char* name) {
  const auto& value = object[name];
  return {value.GetString(), value.GetStringLength()};
}

}  // namespace orv::test
