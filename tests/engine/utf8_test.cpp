#include "engine/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(Utf8Test, FindsTheFirstByteOfEveryKindOfMalformedSequence) {
  struct Case {
    std::string text;
    std::optional<std::size_t> bad;
  };
  const std::string ascii(37, 'a');  // past the eight-byte steps
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {ascii, std::nullopt},
      {ascii + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB1" + ascii, std::nullopt},  // é € 🎱
      {"\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF", std::nullopt},              // U+D7FF, U+E000, U+10FFFF
      {ascii + "\xFF", ascii.size()},
      {"ab\x80", 2},                                 // a continuation byte alone
      {"\xC0\xAF", 0},                               // overlong '/'
      {"\xC1\xBF", 0},                               // overlong
      {"x\xE0\x80\xAF", 1},                          // overlong, three bytes
      {"\xF0\x80\x80\xAF", 0},                       // overlong, four bytes
      {"\xED\xA0\x80", 0},                           // a surrogate
      {"\xF4\x90\x80\x80", 0},                       // above U+10FFFF
      {"\xF5\x80\x80\x80", 0},                       // no such lead byte
      {"\xE2\x82", 0},                               // cut short at the end
      {ascii + "\xF0\x9F\x8E" + "b", ascii.size()},  // cut short before ASCII
      {"\xC3\xA9\xC3", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::FirstInvalidUtf8(c.text), c.bad) << testing::PrintToString(c.text);
}

}  // namespace
