/*
 * Runs OrvTool's Base64 functions against reference cases, then checks that decoding removes two
 * layers while encoding adds one.
 */
#include "scriptcrypto/OrvTool.h"

#include <gtest/gtest.h>

#include "base/Base64.h"
#include "crypto_vectors.h"

namespace {

using orv::test::CryptoVectors;
using orv::test::Str;

TEST(OrvToolTest, MatchesEveryReferenceCase) {
  for (const auto& c : CryptoVectors("xxtea.json")["orvtool"].GetArray()) {
    const std::string op = Str(c, "op");
    const std::string input = Str(c, "input");
    SCOPED_TRACE(op + " " + input);
    // Wrapping the call in a lambda delays it until EXPECT_THROW can catch the error.
    auto run = [&] { return op == "Base64Encode" ? OrvTool::Base64Encode(input) : OrvTool::Base64Decode(input); };
    if (c.HasMember("error")) {
      EXPECT_THROW(run(), orv::FormatError);
    } else {
      EXPECT_EQ(run(), Str(c, "result"));
    }
  }
}

TEST(OrvToolTest, DecodeUndoesTwoEncodesNotOne) {
  for (const std::string text : {"", "x", "hello, world", "\xE4\xBD\xA0\xE5\xA5\xBD", "line\nbreak"}) {
    SCOPED_TRACE(text);
    // For "x", the encodes give "eA==" and then "ZUE9PQ=="; one decode returns "x".
    EXPECT_EQ(OrvTool::Base64Decode(OrvTool::Base64Encode(OrvTool::Base64Encode(text))), text);
  }
  // "hello" encodes to "aGVsbG8=", whose bytes are not Base64 text once decoded.
  EXPECT_THROW(OrvTool::Base64Decode(OrvTool::Base64Encode("hello")), orv::FormatError);
}

}  // namespace
