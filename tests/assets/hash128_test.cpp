/*
 * Checks that a 128-bit hash survives the trip from hex text to bytes and back, and that bad text
 * ends in the zero hash.
 */
#include "engine/hash128.h"

#include <gtest/gtest.h>

namespace {

using engine::Hash128;

TEST(Hash128Test, PrintsWhatItParsedAsLowerCaseHex) {
  const Hash128 h = Hash128::Parse("00112233445566778899AABBCCDDEEFF");
  EXPECT_EQ(h.ToString(), "00112233445566778899aabbccddeeff");
  EXPECT_EQ(h.bytes()[0], 0x00);
  EXPECT_EQ(h.bytes()[15], 0xFF);
  EXPECT_TRUE(h.isValid());
  EXPECT_EQ(Hash128::Parse(h.ToString()), h);
}

TEST(Hash128Test, TextThatIsNotAHashGivesTheZeroHash) {
  // The lengths 0, 3, 31 and 33 are wrong; the last text has 32 characters but contains a g.
  for (const char* text : {"", "abc", "00112233445566778899aabbccddeef", "00112233445566778899aabbccddeeff0",
                           "0011223344556677889gaabbccddeeff"}) {
    EXPECT_FALSE(Hash128::TryParse(text).has_value()) << text;
    EXPECT_EQ(Hash128::Parse(text), Hash128()) << text;
  }
  EXPECT_FALSE(Hash128().isValid());
  EXPECT_EQ(Hash128().ToString(), std::string(32, '0'));
}

}  // namespace
