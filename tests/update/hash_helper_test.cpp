/*
 * Checks the hash helper against published digests and then against itself. The known answers go
 * through the byte, text and stream forms, with small adapters choosing the function for an
 * algorithm. Later tests use the forms proven there as the reference for files, for streams read
 * from the middle and for the MD5 stored as two signed 64-bit numbers. The last test makes inputs
 * fail and expects an exception, never a digest of the part that could be read.
 */
#include "update/OrvHashHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <streambuf>

#include "test_support.h"

namespace {

using orv::test::TempDir;

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

enum class Algo { MD5, SHA1, SHA256 };

// The digest is kept in lower case only; the expected upper-case form is derived from it with
// Upper.
struct KnownAnswer {
  Algo algo;
  std::string input;
  const char* hex;
};

// RFC 1321 appendix A.5 and the FIPS 180 examples (one block, two blocks, a
// million "a").
std::vector<KnownAnswer> KnownAnswers() {
  // One million bytes are exactly 15625 blocks of 64, so the padding falls into a further block of
  // its own.
  const std::string million(1000000, 'a');
  // These 56 characters fit one 64-byte block, but the padding byte and the 8-byte length bring
  // them to 65, which forces a second block.
  const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  return {
      {Algo::MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {Algo::MD5, "a", "0cc175b9c0f1b6a831c399e269772661"},
      {Algo::MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {Algo::MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {Algo::MD5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {Algo::MD5, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {Algo::MD5, "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {Algo::SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {Algo::SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {Algo::SHA1, twoBlocks, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {Algo::SHA1, million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {Algo::SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {Algo::SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {Algo::SHA256, twoBlocks, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {Algo::SHA256, million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
}

// The switch has no default, so a compiler can warn when an algorithm is added but not handled.
// The empty string after it matches no digest, so a value that slipped through would fail the
// comparison.
std::string ViaBytes(Algo algo, const std::string& input, bool upper) {
  const auto bytes = Bytes(input);
  switch (algo) {
    case Algo::MD5: return OrvHashHelper::CalcMD5(bytes, upper);
    case Algo::SHA1: return OrvHashHelper::CalcSHA1(bytes, upper);
    case Algo::SHA256: return OrvHashHelper::CalcSHA256(bytes, upper);
  }
  return {};
}

std::string ViaText(Algo algo, const std::string& input, bool upper) {
  switch (algo) {
    case Algo::MD5: return OrvHashHelper::CalcMD5(input, upper);
    case Algo::SHA1: return OrvHashHelper::CalcSHA1(input, upper);
    case Algo::SHA256: return OrvHashHelper::CalcSHA256(input, upper);
  }
  return {};
}

// Hashing uses the stream up, so a caller needs a new stream, or a seek, for each digest.
std::string ViaStream(Algo algo, std::istream& in, bool upper) {
  switch (algo) {
    case Algo::MD5: return OrvHashHelper::CalcMD5(in, upper);
    case Algo::SHA1: return OrvHashHelper::CalcSHA1(in, upper);
    case Algo::SHA256: return OrvHashHelper::CalcSHA256(in, upper);
  }
  return {};
}

std::string Upper(std::string hex) {
  for (auto& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

TEST(OrvHashHelperTest, KnownAnswersThroughEveryInputForm) {
  for (const auto& c : KnownAnswers()) {
    SCOPED_TRACE(std::string(c.hex));
    EXPECT_EQ(ViaBytes(c.algo, c.input, false), c.hex);
    EXPECT_EQ(ViaText(c.algo, c.input, false), c.hex);
    std::istringstream stream(c.input);
    EXPECT_EQ(ViaStream(c.algo, stream, false), c.hex);
    EXPECT_EQ(ViaBytes(c.algo, c.input, true), Upper(c.hex));
    EXPECT_EQ(ViaText(c.algo, c.input, true), Upper(c.hex));
  }
  // The default case is lower.
  EXPECT_EQ(OrvHashHelper::CalcSHA1(std::string_view("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(OrvHashHelperTest, TextIsHashedAsItsUtf8Bytes) {
  // Two characters of three bytes each, written as escapes so that the input does not depend on
  // the encoding of the source file.
  const std::string text = "\xE4\xBD\xA0\xE5\xA5\xBD";  // 你好
  EXPECT_EQ(OrvHashHelper::CalcMD5(text), OrvHashHelper::CalcMD5(Bytes(text)));
  EXPECT_EQ(OrvHashHelper::CalcMD5(text).size(), 32u);
}

TEST(OrvHashHelperTest, HexTextWritesTwoDigitsPerByte) {
  // The explicit type selects the single-byte overload. Ten is 0x0a, and its leading zero must be
  // kept, or the digits of neighbouring bytes would run together.
  EXPECT_EQ(OrvHashHelper::ConvertToHexString(std::uint8_t{10}), "0a");
  EXPECT_EQ(OrvHashHelper::ConvertToHexString(std::uint8_t{10}, true), "0A");
  EXPECT_EQ(OrvHashHelper::ConvertToHexString(std::uint8_t{0}), "00");
  EXPECT_EQ(OrvHashHelper::ConvertToHexString(std::uint8_t{255}, true), "FF");
  EXPECT_EQ(OrvHashHelper::ConvertToHexString(std::vector<std::uint8_t>{}), "");
  EXPECT_EQ(OrvHashHelper::ConvertToHexString(std::vector<std::uint8_t>{0x00, 0xab, 0x0f, 0xf0}), "00ab0ff0");
  EXPECT_EQ(OrvHashHelper::ConvertToHexString(std::vector<std::uint8_t>{0x00, 0xab, 0x0f, 0xf0}, true), "00AB0FF0");
}

TEST(OrvHashHelperTest, MD5PairOfAbcMatchesTheWorkedExample) {
  // The 16 digest bytes are read as two big-endian halves: 90 01 50 98 3c d2 4f b0 becomes
  // 0x900150983cd24fb0. Its top bit is set, so as a signed number it is -8070080442485551184; the
  // second half starts with 0xd6 and is negative too.
  const OrvHashHelper::MD5Pair expected{-8070080442485551184LL, -2984127896297046158LL};
  EXPECT_EQ(OrvHashHelper::CalcMD5ToULongArray(std::string_view("abc")), expected);
  EXPECT_EQ(OrvHashHelper::CalcMD5ToULongArray(Bytes("abc")), expected);
  std::istringstream stream("abc");
  EXPECT_EQ(OrvHashHelper::CalcMD5ToLongArray(stream), expected);
  EXPECT_EQ(OrvHashHelper::ConvertMD5LongToString(expected[0], expected[1], true), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(OrvHashHelper::ConvertMD5LongToString(expected[0], expected[1]), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(OrvHashHelperTest, MD5PairRoundTripsAndCarriesTheSignOfTheFirstByte) {
  // MD5("a") begins with 0x0c (positive halves both ways), MD5("abc") with 0x90.
  const auto a = OrvHashHelper::CalcMD5ToULongArray(std::string_view("a"));
  EXPECT_EQ(a[0], 0x0cc175b9c0f1b6a8LL);
  EXPECT_EQ(a[1], 0x31c399e269772661LL);
  EXPECT_LT(OrvHashHelper::CalcMD5ToULongArray(std::string_view("abc"))[0], 0);
  // Turns each pair back into text and compares it with the direct digest, which would show a sign
  // or a leading zero lost on the way.
  for (int i = 0; i < 200; ++i) {
    const std::string input = "input " + std::to_string(i);
    const auto pair = OrvHashHelper::CalcMD5ToULongArray(input);
    EXPECT_EQ(OrvHashHelper::ConvertMD5LongToString(pair[0], pair[1]), OrvHashHelper::CalcMD5(input)) << input;
  }
}

TEST(OrvHashHelperTest, StreamIsHashedFromItsPositionInChunks) {
  // Three pieces of 256 KiB and 17 bytes more, 786449 in all, so the last read is a short one and
  // its tail must not be dropped or padded.
  std::string data(3 * 256 * 1024 + 17, '\0');
  // The step of 131 is odd, so the pattern runs through all 256 byte values, zero included, before
  // it repeats: 7, 138, 13 and so on.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + 7);
  std::istringstream whole(data);
  EXPECT_EQ(OrvHashHelper::CalcSHA256(whole), OrvHashHelper::CalcSHA256(Bytes(data)));
  EXPECT_TRUE(whole.eof());  // read to its end, not rewound

  std::istringstream partway(data);
  // The digest must cover byte 1000 onwards, so the helper may not rewind the stream it is given.
  partway.seekg(1000);
  EXPECT_EQ(OrvHashHelper::CalcMD5(partway), OrvHashHelper::CalcMD5(std::string_view(data).substr(1000)));
}

TEST(OrvHashHelperTest, FileIsHashedInChunks) {
  TempDir dir;
  std::string data(600 * 1024 + 3, 'x');
  // In a run of equal bytes only the length would matter; one different byte makes the position
  // count as well.
  data[12345] = 'y';
  orv::test::WriteFile(dir / "file.bin", data);
  EXPECT_EQ(OrvHashHelper::CalcFileMD5(dir / "file.bin"), OrvHashHelper::CalcMD5(data));
  EXPECT_EQ(OrvHashHelper::CalcFileMD5(dir / "file.bin", true), OrvHashHelper::CalcMD5(data, true));
  // An empty file is valid input and gives the digest of zero bytes, not an error.
  orv::test::WriteFile(dir / "empty", "");
  EXPECT_EQ(OrvHashHelper::CalcFileMD5(dir / "empty"), "d41d8cd98f00b204e9800998ecf8427e");
}

// Gives `good` bytes, then fails as a disk read error would.
class FailingBuffer : public std::streambuf {
 public:
  // The whole string is set as the read area, so the stream calls underflow only after the good
  // bytes are used up, or at once when good is 0.
  explicit FailingBuffer(std::size_t good) : data_(good, 'z') { setg(data_.data(), data_.data(), data_.data() + good); }

 protected:
  // The istream read functions catch this and set badbit without passing it on. The helper has to
  // look at the stream's state after reading, or it would return a digest of the bytes that came
  // before the error.
  int_type underflow() override { throw std::runtime_error("device error"); }

 private:
  std::string data_;
};

TEST(OrvHashHelperTest, UnreadableInputsThrow) {
  TempDir dir;
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Case> cases{
      {"stream of a file that did not open",
       [&] {
         std::ifstream missing(dir / "missing.bin", std::ios::binary);
         OrvHashHelper::CalcMD5(missing);
       }},
      {"stream failing after some bytes",
       [] {
         FailingBuffer buffer(300000);
         std::istream in(&buffer);
         OrvHashHelper::CalcSHA256(in);
       }},
      {"stream failing at once",
       [] {
         FailingBuffer buffer(0);
         std::istream in(&buffer);
         OrvHashHelper::CalcMD5ToLongArray(in);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(c.run(), std::ios_base::failure);
  }
  // A directory is tried as well as a missing file because on some systems it can be opened and
  // fails only when read, which is a different path to the same error.
  for (const auto& path : {dir / "missing.bin", dir.path()}) {
    SCOPED_TRACE(path.string());
    try {
      OrvHashHelper::CalcFileMD5(path);
      // Reached only when nothing was thrown. A try block is used in place of EXPECT_THROW because
      // the path and code inside the exception are checked too.
      ADD_FAILURE() << "expected an error";
    } catch (const std::filesystem::filesystem_error& e) {
      EXPECT_EQ(e.path1(), path);
      EXPECT_TRUE(e.code());
    }
  }
}

}  // namespace
