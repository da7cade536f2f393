/*
 * Checks the encrypted script format from the byte layout up to a running script. The format tests
 * pass in their own marker and key, while the LuaFileDecryptor tests use the built-in ones through
 * LuaFileEncryptor. Decoding works in place on an optional byte vector with three outcomes:
 * decrypted bytes, unchanged bytes when the marker is absent, or none when the marker is there but
 * the payload does not decrypt.
 */
#include "scriptcrypto/LuaFileDecryptor.h"

#include <gtest/gtest.h>

#include "crypto_vectors.h"
#include "lua_script_runner.h"
#include "scriptcrypto/LuaFileEncryptor.h"
#include "scriptcrypto/ScriptFileFormat.h"
#include "scriptcrypto/ScriptSecret.h"
#include "scriptcrypto/XxteaCipher.h"

namespace {

using orv::ScriptFileFormat;
using orv::test::Bytes;
using orv::test::CryptoVectors;
using orv::test::FromHex;
using orv::test::Str;
using ByteFile = std::optional<std::vector<std::uint8_t>>;

// The reference file's own marker and key (test values, not the built-in ones).
TEST(ScriptFileFormatTest, DecodesEveryReferenceFile) {
  const auto& vectors = CryptoVectors("xxtea.json");
  const auto marker = Bytes(Str(vectors, "marker_ascii"));
  const auto key = Bytes(Str(vectors, "script_key_ascii"));
  ASSERT_EQ(marker.size(), ScriptFileFormat::kMarkerLength);
  const std::span<const std::uint8_t, 24> markerSpan(marker.data(), 24);
  for (const auto& c : vectors["decode_file"].GetArray()) {
    SCOPED_TRACE(Str(c, "name") + ": " + Str(c, "note"));
    const auto file = FromHex(Str(c, "file_hex"));
    ByteFile data = file;
    ScriptFileFormat::Decode(data, markerSpan, key);
    if (c["result_none"].GetBool()) {
      EXPECT_FALSE(data.has_value());
      // A none result has no bytes to compare, so the remaining checks do not apply.
      continue;
    }
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(*data, FromHex(Str(c, "result_hex")));
    if (c["unchanged"].GetBool()) {
      EXPECT_EQ(*data, file);
    }
    // A file passes through unchanged exactly when it lacks the marker, so the two flags must be
    // opposites.
    EXPECT_EQ(ScriptFileFormat::HasMarker(file, markerSpan), !c["unchanged"].GetBool());
  }
}

TEST(ScriptFileFormatTest, EncryptWritesMarkerThenCiphertext) {
  const auto marker = Bytes("ABCDEFGHIJKLMNOPQRSTUVWX");
  const std::span<const std::uint8_t, 24> markerSpan(marker.data(), 24);
  const auto key = Bytes("some script key of 24 b.");
  // This script is 11 bytes long, not a multiple of the cipher's 4-byte words, so getting it back
  // equal also shows that no padding is left at its end.
  const auto script = Bytes("return 'ok'");
  const auto file = ScriptFileFormat::Encrypt(script, markerSpan, key);
  ASSERT_TRUE(ScriptFileFormat::HasMarker(file, markerSpan));
  EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 24, file.end()), XxteaCipher::Encrypt(script, key));
  ByteFile data = file;
  ScriptFileFormat::Decode(data, markerSpan, key);
  EXPECT_EQ(data, script);
}

TEST(LuaFileDecryptorTest, NoneStaysNone) {
  ByteFile data;
  LuaFileDecryptor{}.Decode(data);
  EXPECT_FALSE(data.has_value());
}

std::vector<std::uint8_t> BuiltInMarker() {
  // Marker() returns a new object on each call, so a named local is needed for begin and end to
  // belong to the same bytes.
  const auto marker = orv::ScriptSecret::Marker();
  return {marker.bytes().begin(), marker.bytes().end()};
}

struct DecodeCase {
  const char* name;
  std::vector<std::uint8_t> file;
  std::optional<std::vector<std::uint8_t>> expected;
};

TEST(LuaFileDecryptorTest, BuiltInSecretDecodesOrPassesThrough) {
  const auto script = Bytes("return 6 * 7\n");
  const auto encrypted = orv::LuaFileEncryptor::Encrypt(script);
  const auto marker = BuiltInMarker();
  // Puts the correct marker before a foreign payload, so that the file gets past the marker check
  // and has to be rejected by the decryption itself.
  auto withMarker = [&](std::vector<std::uint8_t> payload) {
    std::vector<std::uint8_t> file = marker;
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
  };
  auto lastMarkerByteChanged = encrypted;
  // Index 23 is the last of the 24 marker bytes. One flipped bit there makes the file count as
  // plain, so it comes back whole, ciphertext included.
  lastMarkerByteChanged[23] ^= 0x01;
  const std::vector<std::uint8_t> markerPrefix(marker.begin(), marker.end() - 1);
  // Cutting 4 bytes removes one whole cipher word. The length stays a multiple of four, so the cut
  // cannot be noticed from alignment alone.
  const std::vector<std::uint8_t> truncated(encrypted.begin(), encrypted.end() - 4);

  const std::vector<DecodeCase> cases{
      {"encrypted with the built-in key", encrypted, script},
      {"plain script", script, script},
      {"empty file", {}, std::vector<std::uint8_t>{}},
      {"shorter than the marker", markerPrefix, markerPrefix},
      {"marker only", marker, std::vector<std::uint8_t>{}},
      {"marker differs in its last byte", lastMarkerByteChanged, lastMarkerByteChanged},
      {"truncated ciphertext", truncated, std::nullopt},
      {"encrypted with another key", withMarker(XxteaCipher::Encrypt(script, std::string_view("another key"))),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteFile data = c.file;
    LuaFileDecryptor{}(data);
    EXPECT_EQ(data, c.expected);
  }
}

// The same decoder must serve encrypted and plain scripts alike; both run and join the squares of
// 1 to 3.
TEST(LuaFileDecryptorTest, PlugsIntoALoaderAsItsDecoderAndTheScriptRuns) {
  const FileDataDecoder decoder = LuaFileDecryptor{};
  const auto script = Bytes("local t = {} for i = 1, 3 do t[#t + 1] = i * i end return table.concat(t, ',')");
  EXPECT_EQ(orv::test::RunThroughDecoder(decoder, orv::LuaFileEncryptor::Encrypt(script)), "1,4,9");
  EXPECT_EQ(orv::test::RunThroughDecoder(decoder, script), "1,4,9");
  const auto encrypted = orv::LuaFileEncryptor::Encrypt(script);
  const std::vector<std::uint8_t> damaged(encrypted.begin(), encrypted.begin() + 40);  // marker and 4 of the words
  EXPECT_EQ(orv::test::RunThroughDecoder(decoder, damaged), std::nullopt);
}

TEST(LuaFileDecryptorTest, EncryptorRecognisesItsOwnFiles) {
  const auto script = Bytes("return 1");
  EXPECT_TRUE(orv::LuaFileEncryptor::IsEncrypted(orv::LuaFileEncryptor::Encrypt(script)));
  // Even an empty script gets the marker, so it is recognised as encrypted.
  EXPECT_TRUE(orv::LuaFileEncryptor::IsEncrypted(orv::LuaFileEncryptor::Encrypt({})));
  EXPECT_FALSE(orv::LuaFileEncryptor::IsEncrypted(script));
}

}  // namespace
