/*
 * Checks Base64 encoding and decoding against known pairs, over all byte values, and on text that
 * has to be skipped over or refused. Decoding is strict about padding and alphabet but lenient
 * about whitespace.
 */
#include "base/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct Rfc4648Case {
  const char* plain;
  const char* encoded;
};

TEST(Base64Test, Rfc4648VectorsBothWays) {
  for (const auto& c : std::vector<Rfc4648Case>{{"", ""},
                                                {"f", "Zg=="},
                                                {"fo", "Zm8="},
                                                {"foo", "Zm9v"},
                                                {"foob", "Zm9vYg=="},
                                                {"fooba", "Zm9vYmE="},
                                                {"foobar", "Zm9vYmFy"}}) {
    EXPECT_EQ(orv::Base64Encode(std::string_view(c.plain)), c.encoded);
    EXPECT_EQ(orv::Base64Decode(c.encoded), Bytes(c.plain));
  }
}

TEST(Base64Test, EveryByteValueRoundTrips) {
  std::vector<std::uint8_t> all(256);
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  const std::string text = orv::Base64Encode(all);
  // 256 bytes are 85 groups of three and one byte over, so the text ends in two pads. These last
  // bytes, 252 to 255, also bring in both '+' and '/'.
  EXPECT_EQ(text.substr(text.size() - 8), "/P3+/w==");
  EXPECT_EQ(orv::Base64Decode(text), all);
}

TEST(Base64Test, SpacesAndLineBreaksAreSkipped) {
  EXPECT_EQ(orv::Base64Decode(" Zm9v\r\nYmFy\n"), Bytes("foobar"));
  EXPECT_EQ(orv::Base64Decode("Zm9vYg=\t="), Bytes("foob"));
}

TEST(Base64Test, MalformedTextThrowsFormatError) {
  // Covers missing or surplus padding, data after the padding, a pad in the wrong place, and
  // characters outside the alphabet, one of them above 0x7F.
  for (const char* bad : {"Zg", "Zg=", "Zm9vY", "Z===", "Zg==Zg==", "Zm=v", "=Zm9", "Zm9v!", "Zm9\x80"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(orv::Base64Decode(bad), orv::FormatError);
  }
  // The length is given because a plain C string would end at the NUL and leave the valid "Zm9v".
  EXPECT_THROW(orv::Base64Decode(std::string_view("Zm9v\0AAA", 8)), orv::FormatError);
}

}  // namespace
