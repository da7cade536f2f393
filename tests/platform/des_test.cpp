/*
 * Checks DES encryption and decryption in CBC mode with padding. Keys, IVs and known results are
 * written as hex, and most tests encrypt, compare, then decrypt back to the input. Results are
 * also exchanged with the openssl command in both directions. Arguments that cannot be used raise
 * std::invalid_argument, while well-formed input that decrypts to bad padding raises
 * std::runtime_error; neither type derives from the other, so the tests tell them apart.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/RSACHelp.h"
#include "rsa_test_keys.h"

namespace {

using orv::test::Bytes;
using orv::test::FromHex;
using orv::test::Hex;
using orv::test::RunProcess;
using orv::test::TempDir;
using ByteVec = std::vector<std::uint8_t>;

// One known answer, all fields in hex. The plaintext must be whole 8-byte blocks, because the test
// compares exactly that many bytes of ciphertext.
struct DesVector {
  const char* name;
  const char* key;
  const char* iv;
  const char* plain;
  const char* cipherPrefix;  // the blocks before the padding block
};

// The textbook single-block example, a classic key whose ciphertext is zero,
// and the CBC example of FIPS 81.
const std::vector<DesVector> kVectors{
    {"textbook block", "133457799bbcdff1", "0000000000000000", "0123456789abcdef", "85e813540f0ab405"},
    {"zero ciphertext", "0e329232ea6d0d73", "0000000000000000", "8787878787878787", "0000000000000000"},
    {"FIPS 81 CBC", "0123456789abcdef", "1234567890abcdef", "4e6f77206973207468652074696d6520666f7220616c6c20",
     "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6"},
};

TEST(RSACHelpDesTest, KnownAnswersAndPaddingBlock) {
  for (const auto& v : kVectors) {
    SCOPED_TRACE(v.name);
    const auto key = FromHex(v.key), iv = FromHex(v.iv), plain = FromHex(v.plain);
    const auto cipher = RSACHelp::DESEncrypt(plain, key, iv);
    // Padding is added even when the input already ends on a block boundary: 8 bytes become 16,
    // and 24 become 32.
    ASSERT_EQ(cipher.size(), plain.size() + 8);
    EXPECT_EQ(Hex(std::span(cipher).first(plain.size())), v.cipherPrefix);
    EXPECT_EQ(RSACHelp::DESDecrypt(cipher, key, iv), plain);
  }
}

TEST(RSACHelpDesTest, OutputIsTheNextWholeBlock) {
  const auto key = FromHex("3b3898371520f75e"), iv = FromHex("922fb510c71f436e");
  for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 100u}) {
    // Each byte holds the length itself. At length 8 the data is eight bytes of value 8, identical
    // to the padding block that follows, so decryption must strip one block and no more.
    const ByteVec plain(length, static_cast<std::uint8_t>(length));
    const auto cipher = RSACHelp::DESEncrypt(plain, key, iv);
    // Integer division rounds down before the 1 is added: 0 and 7 give 8, 8 and 9 give 16, 100
    // gives 104.
    EXPECT_EQ(cipher.size(), (length / 8 + 1) * 8) << length;
    EXPECT_EQ(RSACHelp::DESDecrypt(cipher, key, iv), plain) << length;
  }
}

TEST(RSACHelpDesTest, AgreesWithTheOpensslTool) {
  TempDir dir;
  const std::string keyHex = "3b3898371520f75e", ivHex = "922fb510c71f436e";
  const auto key = FromHex(keyHex), iv = FromHex(ivHex);
  // Runs openssl over a file holding the input and returns the output file's content. A non-zero
  // exit code is recorded as a failure but does not stop the test.
  auto tool = [&](bool decrypt, const std::string& input) {
    orv::test::WriteFile(dir / "in", input);
    // OpenSSL 3 keeps single DES in its legacy provider. Naming a provider stops the default one
    // from loading by itself, so both are listed.
    std::vector<std::string> args{"enc",       "-des-cbc",
                                  "-K",        keyHex,
                                  "-iv",       ivHex,
                                  "-provider", "legacy",
                                  "-provider", "default",
                                  "-in",       (dir / "in").string(),
                                  "-out",      (dir / "out").string()};
    // The flag goes in at index 1 because "enc", the subcommand, must stay first.
    if (decrypt) args.insert(args.begin() + 1, "-d");
    const auto result = RunProcess("openssl", args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return orv::test::ReadFile(dir / "out");
  };
  for (std::size_t length : {0u, 1u, 8u, 100u}) {
    SCOPED_TRACE(length);
    std::string plain(length, '\0');
    // Gives 5, 18, 31 and so on, wrapping past 255: i = 20 gives 265, stored as 9. The mix
    // includes bytes above 127.
    for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<char>(i * 13 + 5);
    const std::string theirs = tool(false, plain);
    const auto ours = RSACHelp::DESEncrypt(Bytes(plain), key, iv);
    EXPECT_EQ(ours, Bytes(theirs));
    EXPECT_EQ(RSACHelp::DESDecrypt(Bytes(theirs), key, iv), Bytes(plain));
    // Equal ciphertext was checked above; this has the tool read our output as well.
    EXPECT_EQ(tool(true, std::string(ours.begin(), ours.end())), plain);
  }
}

TEST(RSACHelpDesTest, OnlyTheFirstEightIvBytesCount) {
  const auto key = FromHex("0123456789abcdef");
  const auto iv = FromHex("1234567890abcdef");
  // The first eight bytes equal iv, and the four after them must change nothing.
  const auto longIv = FromHex("1234567890abcdefffeeddcc");
  const auto plain = Bytes("some plain text");
  EXPECT_EQ(RSACHelp::DESEncrypt(plain, key, longIv), RSACHelp::DESEncrypt(plain, key, iv));
  EXPECT_EQ(RSACHelp::DESDecrypt(RSACHelp::DESEncrypt(plain, key, iv), key, longIv), plain);
}

// One set of arguments to be refused. nullopt stands for an argument that is absent, an empty
// vector for one that is present with no bytes; both have their own cases.
struct BadDesCase {
  const char* name;
  std::optional<ByteVec> key;
  std::optional<ByteVec> iv;
  ByteVec data;  // ciphertext for decryption
};

// Keeps absent and empty apart: nullopt stays nullopt, while an empty vector becomes a view of no
// bytes.
std::optional<RSACHelp::ByteView> View(const std::optional<ByteVec>& bytes) {
  if (!bytes) return std::nullopt;
  return RSACHelp::ByteView(*bytes);
}

TEST(RSACHelpDesTest, ArgumentsItCannotUseAreErrors) {
  const ByteVec key = FromHex("3b3898371520f75e"), iv = FromHex("922fb510c71f436e");
  const ByteVec block(8, 0x42);
  // DES ignores the lowest bit of each key byte, so weak and semi-weak keys must be recognised
  // whatever those bits are. The accepted key at the end of this test ends in 02 instead of 01,
  // which changes a bit that does count.
  const std::vector<BadDesCase> forBoth{
      // An absent key or IV must fail rather than encrypt under a random one.
      {"absent key", std::nullopt, iv, block},
      {"absent IV", key, std::nullopt, block},
      {"empty key", ByteVec{}, iv, block},
      {"7-byte key", FromHex("3b3898371520f7"), iv, block},
      {"9-byte key", FromHex("3b3898371520f75e01"), iv, block},
      {"weak key", FromHex("0101010101010101"), iv, block},
      {"weak key with parity bits cleared", FromHex("0000000000000000"), iv, block},
      {"weak key E0E0E0E0F1F1F1F1", FromHex("e0e0e0e0f1f1f1f1"), iv, block},
      {"semi-weak key 01FE01FE01FE01FE", FromHex("01fe01fe01fe01fe"), iv, block},
      {"semi-weak key FEE0FEE0FEF1FEF1", FromHex("fee0fee0fef1fef1"), iv, block},
      {"semi-weak key with parity flipped", FromHex("1ee01ee00ff00ff0"), iv, block},
      {"empty IV", key, ByteVec{}, block},
      {"7-byte IV", key, FromHex("922fb510c71f43"), block},
  };
  // Ciphertext must be a non-empty multiple of 8 bytes. Encryption takes input of any length, so
  // these cases apply to decryption alone.
  const std::vector<BadDesCase> forDecrypt{
      {"empty ciphertext", key, iv, {}},
      {"7-byte ciphertext", key, iv, ByteVec(7, 1)},
      {"12-byte ciphertext", key, iv, ByteVec(12, 1)},
  };
  // Expects std::invalid_argument with a message that starts with the operation's name. Any other
  // exception type leaves the lambda and fails the test.
  auto expectRejected = [](const char* op, const std::optional<ByteVec>& badKey, const std::function<void()>& run) {
    try {
      run();
      ADD_FAILURE() << op << " accepted it";
    } catch (const std::invalid_argument& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind(std::string(op) + ": ", 0), 0u) << what;
      // The message must not reveal the key. An empty key is left out because its hex form is an
      // empty string, which find locates in any text.
      if (badKey && !badKey->empty()) {
        EXPECT_EQ(what.find(Hex(*badKey)), std::string::npos) << what;
      }
    }
  };
  for (const auto& c : forBoth) {
    SCOPED_TRACE(c.name);
    expectRejected("DESEncrypt", c.key, [&] { RSACHelp::DESEncrypt(Bytes("data"), View(c.key), View(c.iv)); });
    // The data is one full block, so its length is acceptable and the refusal has to come from the
    // key or the IV.
    expectRejected("DESDecrypt", c.key, [&] { RSACHelp::DESDecrypt(c.data, View(c.key), View(c.iv)); });
  }
  for (const auto& c : forDecrypt) {
    SCOPED_TRACE(c.name);
    expectRejected("DESDecrypt", c.key, [&] { RSACHelp::DESDecrypt(c.data, View(c.key), View(c.iv)); });
  }
  // Next to the weak keys but not one of them.
  EXPECT_NO_THROW(RSACHelp::DESEncrypt(Bytes("data"), FromHex("0101010101010102"), iv));
}

TEST(RSACHelpDesTest, CiphertextWithBadPaddingIsAnError) {
  const auto key = FromHex("3b3898371520f75e"), iv = FromHex("922fb510c71f436e");
  // 22 characters pad to 24 bytes, so the last block holds 6 characters and 2 padding bytes.
  const auto cipher = RSACHelp::DESEncrypt(Bytes("the message of the day"), key, iv);
  auto damagedLastBlock = cipher;
  // Changing one ciphertext bit scrambles the whole block when it is decrypted, padding included.
  damagedLastBlock.back() ^= 0x01;
  // A wrong key or a damaged block can produce valid padding by chance, roughly once in 256 tries.
  // These cases rely on their fixed key, IV and text, so check them again after changing any of
  // the three.
  for (const auto& [name, data, useKey] : std::vector<std::tuple<const char*, ByteVec, ByteVec>>{
           {"other key", cipher, FromHex("0123456789abcdef")},
           {"damaged last block", damagedLastBlock, key},
       }) {
    SCOPED_TRACE(name);
    EXPECT_THROW(RSACHelp::DESDecrypt(data, useKey, iv), std::runtime_error);
  }
}

}  // namespace
