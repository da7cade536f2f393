// OrvHashHelper, OrvTool and RSACHelp called from real Lua, compared with the
// same C++ calls.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "exposure_test_support.h"
#include "platform/RSACHelp.h"
#include "scriptcrypto/OrvTool.h"
#include "update/OrvHashHelper.h"

namespace {

using orv::test::ExposedLuaTest;
using ::testing::HasSubstr;

// The span borrows the string's memory, so the string must outlive it. A temporary lasts until the
// end of the full expression, which is enough for a span passed straight to a call.
std::span<const std::uint8_t> Span(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// 37 is odd, so any 256 bytes in a row hold each byte value once: 11, 48, 85 and so on, wrapping
// at 256. From that size on, zero bytes and bytes above 0x7F are covered too.
std::string BinaryBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  return bytes;
}

// Inputs a hash sees: empty, ASCII, UTF-8 text, bytes a text encoding would
// mangle (zero, 0x80, 0xFF), and more than one small block.
const std::vector<std::string>& HashInputs() {
  // The explicit length of 5 keeps the leading zero byte, at which a plain literal would end.
  static const std::vector<std::string> inputs = {
      "", "abc", "h\xC3\xA9llo w\xC3\xB6rld", std::string("\0\x01\x80\xFF\n", 5), BinaryBytes(1000),
  };
  return inputs;
}

// One digest under its Lua name, with its three C++ overloads for text, bytes and a stream. The
// bool in each asks for upper-case hex.
struct DigestCase {
  const char* name;
  std::string (*text)(std::string_view, bool);
  std::string (*bytes)(OrvHashHelper::ByteView, bool);
  std::string (*stream)(std::istream&, bool);
};

const std::vector<DigestCase>& Digests() {
  using H = OrvHashHelper;
  // Each cast picks one overload, since the bare name stands for several functions.
  static const std::vector<DigestCase> digests = {
      {"CalcMD5", static_cast<std::string (*)(std::string_view, bool)>(&H::CalcMD5),
       static_cast<std::string (*)(H::ByteView, bool)>(&H::CalcMD5),
       static_cast<std::string (*)(std::istream&, bool)>(&H::CalcMD5)},
      {"CalcSHA1", static_cast<std::string (*)(std::string_view, bool)>(&H::CalcSHA1),
       static_cast<std::string (*)(H::ByteView, bool)>(&H::CalcSHA1),
       static_cast<std::string (*)(std::istream&, bool)>(&H::CalcSHA1)},
      {"CalcSHA256", static_cast<std::string (*)(std::string_view, bool)>(&H::CalcSHA256),
       static_cast<std::string (*)(H::ByteView, bool)>(&H::CalcSHA256),
       static_cast<std::string (*)(std::istream&, bool)>(&H::CalcSHA256)},
  };
  return digests;
}

class HashExposureTest : public ExposedLuaTest {};

TEST_F(HashExposureTest, DigestsOfStringsMatchTheByteAndTextForms) {
  for (const DigestCase& digest : Digests()) {
    for (const std::string& input : HashInputs()) {
      SetGlobal("input", input);
      // The call is left open so that each check below can close it with a different second
      // argument.
      const std::string call = std::string("OrvHashHelper.") + digest.name + "(input";
      SCOPED_TRACE(call + ") of " + std::to_string(input.size()) + " bytes");
      // Lua has a single string type for text and bytes, so the two C++ forms must agree for the
      // script's result to be well defined.
      const std::string lower = digest.text(input, false);
      EXPECT_EQ(lower, digest.bytes(Span(input), false));
      // A missing flag, false and nil all mean lower case.
      EXPECT_EQ(Eval<std::string>(call + ")"), lower);
      EXPECT_EQ(Eval<std::string>(call + ", false)"), lower);
      EXPECT_EQ(Eval<std::string>(call + ", nil)"), lower);
      EXPECT_EQ(Eval<std::string>(call + ", true)"), digest.text(input, true));
    }
  }
}

TEST_F(HashExposureTest, KnownDigests) {
  // Fixed digests, because comparing Lua with the same C++ code would not notice an error shared
  // by both.
  EXPECT_EQ(Eval<std::string>("OrvHashHelper.CalcMD5('abc')"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Eval<std::string>("OrvHashHelper.CalcMD5('abc', true)"), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(Eval<std::string>("OrvHashHelper.CalcMD5('')"), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Eval<std::string>("OrvHashHelper.CalcSHA1('')"), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Eval<std::string>("OrvHashHelper.CalcSHA256('abc')"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(HashExposureTest, HexOfOneByteAndOfByteStrings) {
  struct Case {
    const char* expression;
    std::string expected;
  };
  const std::string bytes("\0\x0a\xff\x80", 4);
  SetGlobal("bytes", bytes);
  // The argument's type picks the form: the number 10 is one byte and gives "0a", while the string
  // '10' is two characters, 0x31 and 0x30, and gives "3130". A float with a whole value counts as
  // a byte, so 171.0 gives "ab".
  const std::vector<Case> cases = {
      {"ConvertToHexString(10)", OrvHashHelper::ConvertToHexString(std::uint8_t{10})},
      {"ConvertToHexString(10, true)", OrvHashHelper::ConvertToHexString(std::uint8_t{10}, true)},
      {"ConvertToHexString(0)", "00"},
      {"ConvertToHexString(255, true)", "FF"},
      {"ConvertToHexString(171.0)", "ab"},
      {"ConvertToHexString(bytes)", OrvHashHelper::ConvertToHexString(Span(bytes))},
      {"ConvertToHexString(bytes, true)", OrvHashHelper::ConvertToHexString(Span(bytes), true)},
      {"ConvertToHexString('')", ""},
      {"ConvertToHexString('10')", "3130"},
  };
  // The first expected value comes from the C++ function itself, so it is tied to a literal here.
  EXPECT_EQ(OrvHashHelper::ConvertToHexString(std::uint8_t{10}), "0a");
  for (const Case& c : cases)
    EXPECT_EQ(Eval<std::string>(std::string("OrvHashHelper.") + c.expression), c.expected) << c.expression;
}

TEST_F(HashExposureTest, OpenFilesAreHashedFromTheirPositionAndLeftOpenAtTheEnd) {
  orv::test::TempDir dir;
  const std::string content = BinaryBytes(200 * 1024 + 3);
  orv::test::WriteFile(dir / "data.bin", content);
  SetGlobal("path", (dir / "data.bin").string());
  struct Case {
    std::size_t skip;
    // Lua text put after the file argument; when empty, the flag is left out.
    const char* upper;
  };
  for (const DigestCase& digest : Digests()) {
    // Skipping 3 bytes matters because the C stream may have read further ahead than the script
    // asked, and the hash must still start at byte 3. Skipping the whole size leaves nothing, so
    // the digest is that of empty input.
    for (const Case& c : std::vector<Case>{{0, ""}, {3, ""}, {3, ", true"}, {content.size(), ""}}) {
      SCOPED_TRACE(std::string(digest.name) + " after " + std::to_string(c.skip) + " bytes" + c.upper);
      // Position, handle state and remaining data are taken before f:close(), after which seek and
      // read would raise an error. At the end of the file read('a') gives an empty string, not
      // nil.
      const auto r = Run(std::string("local f = assert(io.open(path, 'rb'))\n") + "if " + std::to_string(c.skip) +
                         " > 0 then f:read(" + std::to_string(c.skip) + ") end\n" + "local h = OrvHashHelper." +
                         digest.name + "(f" + c.upper + ")\n" +
                         "local where, open, rest = f:seek('cur'), io.type(f), f:read('a')\n"
                         "f:close()\n"
                         "return h, where, open, rest");
      ASSERT_EQ(r.size(), 4u);
      // The expected digest covers only the bytes after the skipped ones, and a non-empty flag
      // text means upper case.
      std::istringstream rest(content.substr(c.skip));
      EXPECT_EQ(r[0].As<std::string>(), digest.stream(rest, *c.upper != '\0'));
      EXPECT_EQ(r[1].As<std::int64_t>(), static_cast<std::int64_t>(content.size()));
      EXPECT_EQ(r[2].As<std::string>(), "file");
      EXPECT_EQ(r[3].As<std::string>(), "");
    }
  }
}

TEST_F(HashExposureTest, ATemporaryFileRewoundByTheScriptHashesWhole) {
  // C streams need a seek between writing and reading, and here it also returns to the start. The
  // first hash reads "abc" and stops at the end, so the second sees nothing and gives the digest
  // of empty input. Seeking to offset 1 leaves "bc".
  const auto r =
      Run("local f = io.tmpfile() f:write('abc') f:seek('set')\n"
          "local first = OrvHashHelper.CalcMD5(f)\n"
          "local again = OrvHashHelper.CalcMD5(f)\n"
          "f:seek('set', 1) local tail = OrvHashHelper.CalcMD5(f) f:close()\n"
          "return first, again, tail");
  EXPECT_EQ(r.at(0).As<std::string>(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(r.at(1).As<std::string>(), OrvHashHelper::CalcMD5(std::string_view("")));
  EXPECT_EQ(r.at(2).As<std::string>(), OrvHashHelper::CalcMD5(std::string_view("bc")));
}

TEST_F(HashExposureTest, BadArgumentsNameTheMember) {
  orv::test::TempDir dir;
  SetGlobal("path", (dir / "w.txt").string());
  struct Case {
    const char* code;
    const char* message;
  };
  // 256 and -1 are whole numbers, so the byte form is chosen and then reports the range; 1.5 fits
  // no form at all. A call without arguments is a wrong count, while an explicit nil is an
  // argument of the wrong type. The last case hashes a file opened only for writing; pcall lets it
  // close the file first, and level 0 passes the error on without adding a position.
  const std::vector<Case> cases = {
      {"OrvHashHelper.ConvertToHexString(256)",
       "bad argument #1 to 'ConvertToHexString' (value 256 out of range for uint8)"},
      {"OrvHashHelper.ConvertToHexString(-1)",
       "bad argument #1 to 'ConvertToHexString' (value -1 out of range for uint8)"},
      {"OrvHashHelper.ConvertToHexString(1.5)", "bad arguments to 'ConvertToHexString' (got (number)"},
      {"OrvHashHelper.ConvertToHexString(1, 'yes')", "bad arguments to 'ConvertToHexString' (got (number, string)"},
      {"OrvHashHelper.CalcMD5()",
       "wrong number of arguments to 'CalcMD5' (got (); expected (string, boolean?) or (file, boolean?))"},
      {"OrvHashHelper.CalcMD5(nil)",
       "bad arguments to 'CalcMD5' (got (nil); expected (string, boolean?) or (file, boolean?))"},
      {"OrvHashHelper.CalcSHA1('a', 'yes')", "bad arguments to 'CalcSHA1' (got (string, string)"},
      {"OrvHashHelper.CalcSHA256({})", "bad arguments to 'CalcSHA256' (got (table)"},
      {"OrvHashHelper.CalcSHA256(42)", "bad arguments to 'CalcSHA256' (got (number)"},
      {"local f = io.tmpfile() f:close() OrvHashHelper.CalcMD5(f)",
       "bad argument #1 to 'CalcMD5' (attempt to use a closed file)"},
      {"local f = io.open(path, 'w') local ok, e = pcall(OrvHashHelper.CalcSHA256, f) f:close() error(e, 0)",
       "OrvHashHelper.CalcSHA256: reading the file: Bad file descriptor"},
  };
  for (const Case& c : cases) EXPECT_THAT(ErrorOf(c.code), HasSubstr(c.message)) << c.code;
}

class OrvToolExposureTest : public ExposedLuaTest {};

TEST_F(OrvToolExposureTest, EncodesOnceAndDecodesTwice) {
  for (const std::string& input : HashInputs()) {
    SetGlobal("input", input);
    EXPECT_EQ(Eval<std::string>("OrvTool.Base64Encode(input)"), OrvTool::Base64Encode(input));
    // Base64Decode removes two layers while Base64Encode adds one, so a round trip has to encode
    // twice.
    EXPECT_EQ(Eval<std::string>("OrvTool.Base64Decode(OrvTool.Base64Encode(OrvTool.Base64Encode(input)))"), input);
  }
  EXPECT_EQ(Eval<std::string>("OrvTool.Base64Encode('hi')"), "aGk=");
}

TEST_F(OrvToolExposureTest, FailuresReachTheScript) {
  struct Case {
    const char* code;
    const char* message;
  };
  // Numbers are refused although Lua could convert them to strings, and a missing argument is
  // worded differently from nil.
  const std::vector<Case> cases = {
      {"OrvTool.Base64Decode('***')", "OrvTool.Base64Decode: not Base64 text"},
      // Once-encoded "x~y" is "eH55", which decodes to text that is not Base64 itself.
      {"OrvTool.Base64Decode(OrvTool.Base64Encode('x~y'))", "OrvTool.Base64Decode: not Base64 text"},
      {"OrvTool.Base64Encode(nil)", "bad argument #1 to 'Base64Encode' (string expected, got nil)"},
      {"OrvTool.Base64Decode(5)", "bad argument #1 to 'Base64Decode' (string expected, got number)"},
      {"OrvTool.Base64Encode()", "bad argument #1 to 'Base64Encode' (string expected, got no value)"},
  };
  for (const Case& c : cases) EXPECT_THAT(ErrorOf(c.code), HasSubstr(c.message)) << c.code;
}

// Key and IV are exactly 8 bytes each. The key has bytes outside ASCII and the IV starts with a
// zero, so both must travel by length and not as C strings.
class RSACHelpExposureTest : public ExposedLuaTest {
 protected:
  const std::string key_ = "k3y\x01\xfe\x80z!";
  const std::string iv_ = std::string("\0iv45678", 8);
};

TEST_F(RSACHelpExposureTest, GeneratesAPairAsTwoResults) {
  // The private key comes first, then the public one.
  const auto r = Run("return RSACHelp.RSAGenerateKey()");
  ASSERT_EQ(r.size(), 2u);
  const std::string privateKey = r[0].As<std::string>();
  const std::string publicKey = r[1].As<std::string>();
  for (const char* element : {"<Modulus>", "<Exponent>", "<P>", "<Q>", "<DP>", "<DQ>", "<InverseQ>", "<D>"})
    EXPECT_THAT(privateKey, HasSubstr(element));
  // The closing bracket keeps these searches from matching <DP> or the like.
  EXPECT_EQ(publicKey.find("<P>"), std::string::npos);
  EXPECT_EQ(publicKey.find("<D>"), std::string::npos);
  // Takes everything up to the end of the modulus, so equal results show that the two texts start
  // alike and belong to one pair.
  const auto modulus = [](const std::string& key) { return key.substr(0, key.find("</Modulus>")); };
  EXPECT_EQ(modulus(privateKey), modulus(publicKey));
  EXPECT_TRUE(publicKey.starts_with("<RSAKeyValue><Modulus>"));
}

TEST_F(RSACHelpExposureTest, EncryptsAndDecryptsAcrossLuaAndCpp) {
  const RSAKeyPair pair = RSACHelp::RSAGenerateKey();
  SetGlobal("private", pair.privateKey);
  SetGlobal("public", pair.publicKey);
  // 117 is the most that fits a 128-byte modulus, as PKCS#1 v1.5 padding takes at least 11 bytes.
  // Even empty data gives a full 128-byte block.
  for (std::size_t size : {0u, 1u, 16u, 117u}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    const std::string data = BinaryBytes(size);
    SetGlobal("data", data);
    // The padding is random, so two encryptions of the same data differ and cannot be compared
    // directly. Instead, each side decrypts what the other encrypted.
    const std::string fromLua = Eval<std::string>("RSACHelp.RSAEncrypt(data, public)");
    EXPECT_EQ(fromLua.size(), 128u);
    EXPECT_EQ(Text(RSACHelp::RSADecrypt(Span(fromLua), pair.privateKey)), data);
    SetGlobal("cipher", Text(RSACHelp::RSAEncrypt(Span(data), pair.publicKey)));
    EXPECT_EQ(Eval<std::string>("RSACHelp.RSADecrypt(cipher, private)"), data);
    // The private key text also contains the modulus and public exponent, so it can serve for
    // encryption.
    EXPECT_EQ(Eval<std::string>("RSACHelp.RSADecrypt(RSACHelp.RSAEncrypt(data, private), private)"), data);
  }
}

TEST_F(RSACHelpExposureTest, DesMatchesTheCppResult) {
  SetGlobal("key", key_);
  SetGlobal("iv", iv_);
  // Only the first 8 bytes of a longer IV count, so this one must give the same ciphertext as iv_.
  SetGlobal("longIv", iv_ + "ignored");
  for (std::size_t size : {0u, 7u, 8u, 20u}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    const std::string data = BinaryBytes(size);
    SetGlobal("data", data);
    const std::string expected = Text(RSACHelp::DESEncrypt(Span(data), Span(key_), Span(iv_)));
    // Padding adds 1 to 8 bytes, and a whole block when the data already fills its blocks: 0 and 7
    // bytes become 8, 8 become 16, and 20 become 24.
    EXPECT_EQ(expected.size(), (size / 8 + 1) * 8);
    EXPECT_EQ(Eval<std::string>("RSACHelp.DESEncrypt(data, key, iv)"), expected);
    EXPECT_EQ(Eval<std::string>("RSACHelp.DESEncrypt(data, key, longIv)"), expected);
    SetGlobal("cipher", expected);
    EXPECT_EQ(Eval<std::string>("RSACHelp.DESDecrypt(cipher, key, iv)"), data);
  }
}

TEST_F(RSACHelpExposureTest, FailuresReachTheScriptWithTheOperationName) {
  const RSAKeyPair pair = RSACHelp::RSAGenerateKey();
  SetGlobal("private", pair.privateKey);
  SetGlobal("public", pair.publicKey);
  SetGlobal("key", key_);
  SetGlobal("iv", iv_);
  // The plain text fills two blocks, so the cipher has three with the padding.
  const std::string cipher = Text(RSACHelp::DESEncrypt(Span(std::string("sixteen bytes!!!")), Span(key_), Span(iv_)));
  // Eight bytes long, so it passes the length check and fails only at the padding.
  const std::string otherKey = "other k!";
  // A fixed case whose wrong-key decryption fails the padding check.
  EXPECT_THROW(RSACHelp::DESDecrypt(Span(cipher), Span(otherKey), Span(iv_)), std::runtime_error);
  SetGlobal("cipher", cipher);
  SetGlobal("otherKey", otherKey);
  struct Case {
    const char* code;
    const char* message;
  };
  // For DES a missing key or IV is treated like nil and reported by the operation, key first,
  // while a number is refused earlier as a bad argument. 118 bytes is one over the RSA limit. The
  // case that decrypts 128 'x' bytes checks only the prefix, because the key pair is new on every
  // run.
  const std::vector<Case> cases = {
      {"RSACHelp.DESEncrypt('abc', nil, iv)", "RSACHelp.DESEncrypt: no DES key given"},
      {"RSACHelp.DESEncrypt('abc', key)", "RSACHelp.DESEncrypt: no DES IV given"},
      {"RSACHelp.DESEncrypt('abc', key, nil)", "RSACHelp.DESEncrypt: no DES IV given"},
      {"RSACHelp.DESDecrypt(cipher)", "RSACHelp.DESDecrypt: no DES key given"},
      {"RSACHelp.DESEncrypt('abc', 'seven!!', iv)", "RSACHelp.DESEncrypt: the DES key must be 8 bytes long, not 7"},
      {"RSACHelp.DESEncrypt('abc', string.rep('\\1', 8), iv)",
       "RSACHelp.DESEncrypt: the DES key is a weak or semi-weak key"},
      {"RSACHelp.DESEncrypt('abc', key, 'short')",
       "RSACHelp.DESEncrypt: the DES IV must be at least 8 bytes long, not 5"},
      {"RSACHelp.DESDecrypt('abc', key, iv)", "RSACHelp.DESDecrypt: DES ciphertext must be a whole, non-zero number"},
      {"RSACHelp.DESDecrypt(cipher, otherKey, iv)",
       "RSACHelp.DESDecrypt: the data does not decrypt to valid PKCS#7 padding"},
      {"RSACHelp.DESEncrypt('abc', 12345678, iv)", "bad argument #2 to 'DESEncrypt' (string expected, got number)"},
      {"RSACHelp.RSAEncrypt(string.rep('x', 118), public)",
       "RSACHelp.RSAEncrypt: data of 118 bytes is too long for a 128-byte modulus (at most 117)"},
      {"RSACHelp.RSAEncrypt('x', '<RSAKeyValue></RSAKeyValue>')", "RSACHelp.RSAEncrypt: the key text lacks <Modulus>"},
      {"RSACHelp.RSADecrypt(RSACHelp.RSAEncrypt('x', public), public)",
       "RSACHelp.RSADecrypt: the key text is not a whole private key"},
      {"RSACHelp.RSADecrypt(string.rep('x', 128), private)", "RSACHelp.RSADecrypt: "},
      {"RSACHelp.RSAEncrypt(nil, public)", "bad argument #1 to 'RSAEncrypt' (string expected, got nil)"},
      {"RSACHelp.RSAGenerateKey(1024)", "wrong number of arguments to 'RSAGenerateKey' (expected 0, got 1)"},
  };
  for (const Case& c : cases) {
    const std::string message = ErrorOf(c.code);
    EXPECT_THAT(message, HasSubstr(c.message)) << c.code;
    // Error texts can end up in logs, so none of these may contain the DES key.
    EXPECT_EQ(message.find(key_), std::string::npos) << "no key material in " << message;
  }
}

}  // namespace
