/*
 * Checks XXTEA encryption and decryption of byte and text input, with the Base64 forms, against
 * reference vectors and against itself. The vector-driven tests each loop over one section of
 * xxtea.json and decode its hex fields; the later tests need no vectors and use literal or seeded
 * random input. Bad input is reported in two ways: Decrypt returns an empty optional, while the
 * forms that return a string throw.
 */
#include "scriptcrypto/XxteaCipher.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "base/Base64.h"
#include "crypto_vectors.h"

namespace {

using orv::test::Bytes;
using orv::test::CryptoVectors;
using orv::test::FromHex;
using orv::test::Str;

// The reference points into the parsed document, so that document has to outlive the loop that
// walks the section.
const rapidjson::Value& Section(const char* name) { return CryptoVectors("xxtea.json")[name]; }

TEST(XxteaCipherTest, EncryptMatchesEveryReferenceCiphertext) {
  for (const auto& c : Section("encrypt").GetArray()) {
    SCOPED_TRACE(Str(c, "name"));
    const auto data = FromHex(Str(c, "data_hex"));
    const auto key = FromHex(Str(c, "key_hex"));
    const auto cipher = XxteaCipher::Encrypt(data, key);
    EXPECT_EQ(cipher, FromHex(Str(c, "cipher_hex")));
    EXPECT_EQ(cipher.size(), 4u * c["words_n"].GetUint());
    EXPECT_EQ(XxteaCipher::EncryptToBase64String(data, key), Str(c, "cipher_b64"));
    // Decrypt returns an optional, and an empty one never equals a vector, so a failed decrypt
    // fails this line too.
    EXPECT_EQ(XxteaCipher::Decrypt(cipher, key), data);
  }
}

TEST(XxteaCipherTest, TextOverloadsEncryptTheUtf8Bytes) {
  for (const auto& c : Section("encrypt_text").GetArray()) {
    const std::string data = Str(c, "data_text");
    const std::string key = Str(c, "key_text");
    SCOPED_TRACE(data);
    const auto expected = FromHex(Str(c, "cipher_hex"));
    EXPECT_EQ(XxteaCipher::Encrypt(data, key), expected);
    EXPECT_EQ(XxteaCipher::Encrypt(Bytes(data), key), expected);
    EXPECT_EQ(XxteaCipher::Encrypt(data, Bytes(key)), expected);
    EXPECT_EQ(XxteaCipher::Encrypt(Bytes(data), Bytes(key)), expected);
    const std::string b64 = Str(c, "cipher_b64");
    EXPECT_EQ(XxteaCipher::EncryptToBase64String(data, key), b64);
    EXPECT_EQ(XxteaCipher::EncryptToBase64String(Bytes(data), key), b64);
    EXPECT_EQ(XxteaCipher::EncryptToBase64String(data, Bytes(key)), b64);
    EXPECT_EQ(XxteaCipher::EncryptToBase64String(Bytes(data), Bytes(key)), b64);
    EXPECT_EQ(XxteaCipher::DecryptBase64StringToString(b64, key), data);
    EXPECT_EQ(XxteaCipher::DecryptToString(expected, Bytes(key)), data);
  }
}

TEST(XxteaCipherTest, KeysAreZeroPaddedOrCutToSixteenBytes) {
  const auto plain = FromHex("00112233445566778899");
  for (const auto& c : Section("fix_key").GetArray()) {
    const auto key = FromHex(Str(c, "key_hex"));
    const auto fixed = FromHex(Str(c, "fixed_hex"));
    SCOPED_TRACE(Str(c, "key_hex"));
    ASSERT_EQ(fixed.size(), 16u);
    // Equal ciphertext for the same plaintext shows that the raw key and its 16-byte form act
    // alike; a 5-byte key, say, gains eleven zero bytes.
    EXPECT_EQ(XxteaCipher::Encrypt(plain, key), XxteaCipher::Encrypt(plain, fixed));
  }
}

TEST(XxteaCipherTest, DecryptGivesTheReferenceBytesOrNone) {
  for (const auto& c : Section("decrypt").GetArray()) {
    SCOPED_TRACE(Str(c, "name") + ": " + Str(c, "note"));
    const auto result = XxteaCipher::Decrypt(FromHex(Str(c, "cipher_hex")), FromHex(Str(c, "key_hex")));
    if (c["result_none"].GetBool()) {
      EXPECT_FALSE(result.has_value());
    } else {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(*result, FromHex(Str(c, "result_hex")));
    }
  }
}

TEST(XxteaCipherTest, Base64FormsDecryptOrFailWithTheReferenceErrorKind) {
  for (const auto& c : Section("base64_ops").GetArray()) {
    const std::string op = Str(c, "op");
    const std::string key = Str(c, "key_text");
    // A case without input carries input_hex instead. The lambda decodes hex only for
    // DecryptToString, so op and field have to match in the vectors.
    const std::string input = c.HasMember("input") ? Str(c, "input") : Str(c, "input_hex");
    SCOPED_TRACE(op + " " + input);
    auto run = [&]() -> std::string {
      if (op == "DecryptBase64StringToString") return XxteaCipher::DecryptBase64StringToString(input, key);
      if (op == "DecryptToString") return XxteaCipher::DecryptToString(FromHex(input), key);
      if (op == "DecryptBase64String") {
        const auto plain = XxteaCipher::DecryptBase64String(input, key);
        return plain ? orv::test::Text(*plain) : "<none>";
      }
      // std::logic_error is the base of std::invalid_argument, not the reverse, so an unknown op
      // cannot satisfy the EXPECT_THROW for invalid_argument below.
      throw std::logic_error("unknown op " + op);
    };
    if (!c.HasMember("error")) {
      EXPECT_EQ(run(), Str(c, "result_text"));
    } else if (Str(c, "error") == "format") {
      EXPECT_THROW(run(), orv::FormatError);
    } else {
      ASSERT_EQ(Str(c, "error"), "invalid_argument");
      EXPECT_THROW(run(), std::invalid_argument);
    }
  }
}

TEST(XxteaCipherTest, EmptyDataStaysEmptyBothWays) {
  const auto key = Bytes("key");
  EXPECT_TRUE(XxteaCipher::Encrypt(std::vector<std::uint8_t>{}, key).empty());
  // The result must be an optional holding an empty vector, which differs from an empty optional:
  // no data counts as success.
  EXPECT_EQ(XxteaCipher::Decrypt(std::vector<std::uint8_t>{}, key), std::vector<std::uint8_t>{});
  EXPECT_EQ(XxteaCipher::EncryptToBase64String(std::string_view{}, key), "");
  EXPECT_EQ(XxteaCipher::DecryptBase64StringToString("", key), "");
}

// Every length up to a few blocks, every key length: what goes in comes out,
// and the size follows 4 * (ceil(len / 4) + 1).
TEST(XxteaCipherTest, RoundTripsEveryShortLength) {
  // The fixed seed gives the same bytes on each run, so a failure can be reproduced from the
  // printed lengths.
  std::mt19937 rng(7);
  for (std::size_t keyLength : {0u, 5u, 16u, 24u}) {
    std::vector<std::uint8_t> key(keyLength);
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    for (std::size_t length = 0; length <= 70; ++length) {
      std::vector<std::uint8_t> plain(length);
      for (auto& b : plain) b = static_cast<std::uint8_t>(rng());
      const auto cipher = XxteaCipher::Encrypt(plain, key);
      // Five bytes, for example, give 4 * ((5 + 3) / 4 + 1) = 12. Zero needs its own branch, as
      // the formula would give 4.
      EXPECT_EQ(cipher.size(), length == 0 ? 0 : 4 * ((length + 3) / 4 + 1));
      EXPECT_EQ(XxteaCipher::Decrypt(cipher, key), plain) << "length " << length << " key " << keyLength;
    }
  }
}

// Damaged ciphertext must come back as none, never as bytes read past the data.
TEST(XxteaCipherTest, TruncatedOrWrongKeyCiphertextGivesNone) {
  const auto key = Bytes("0123456789abcdef");
  const auto plain = Bytes("return { answer = 42, name = 'orv' }\n");
  const auto cipher = XxteaCipher::Encrypt(plain, key);
  // The 37-byte text encrypts to 44 bytes. Cuts of 4 and 8 leave 40 and 36, still whole words, so
  // a test for multiples of four alone could not reject them; the other cuts leave a partial word.
  for (std::size_t cut : {1u, 3u, 4u, 5u, 8u, 13u}) {
    const std::vector<std::uint8_t> truncated(cipher.begin(), cipher.end() - static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(XxteaCipher::Decrypt(truncated, key).has_value()) << "cut " << cut;
  }
  // This key differs only in the case of byte 16, the last one the cipher uses.
  EXPECT_FALSE(XxteaCipher::Decrypt(cipher, Bytes("0123456789abcdeF")).has_value());
  EXPECT_THROW(XxteaCipher::DecryptToString(cipher, Bytes("0123456789abcdeF")), std::invalid_argument);
}

TEST(XxteaCipherTest, ErrorTextsDoNotRepeatTheKey) {
  const std::string key = "do-not-print-this-key";
  const auto cipher = XxteaCipher::Encrypt(std::string_view("payload"), std::string_view("another key"));
  try {
    XxteaCipher::DecryptToString(cipher, key);
    FAIL() << "expected an error";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()).find(key), std::string::npos) << e.what();
    // The first sixteen bytes are the part the cipher uses, so this also catches a message that
    // prints the cut key.
    EXPECT_EQ(std::string(e.what()).find(key.substr(0, 16)), std::string::npos) << e.what();
  }
}

}  // namespace
