/*
 * Parses JSON texts under limits on depth and size and checks the kind, message and byte offset of
 * each refusal. ParseJsonDocument fills a RapidJSON document and ParseJson feeds a handler; both
 * return an empty result on success and an error otherwise, so EXPECT_FALSE on the call means the
 * text was accepted. Offsets are worked out by hand from the texts, so a change to a text also
 * changes its expected offset.
 */
#include "engine/bounded_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile_inputs.h"

namespace {

using engine::JsonError;
using engine::JsonLimits;
using engine::ParseJson;
using engine::ParseJsonDocument;
using orv::test::NestedJsonArrays;

// Offsets count from 0, so in a run of brackets the one opening level 65 is at 64. In the second
// case the object is level 1 and its five characters come first, so level 65 is the 64th bracket,
// at 5 + 63 = 68.
TEST(BoundedJsonTest, DeepNestingIsAParseErrorAtTheFirstLevelTooDeep) {
  struct Case {
    std::string text;
    std::size_t offset;  // of the bracket that opens level 65
  };
  const std::vector<Case> cases = {
      {NestedJsonArrays(), 64},
      {R"({"a":)" + NestedJsonArrays(orv::test::kHostileJsonDepth, "", "}"), 5 + 63},
      {NestedJsonArrays(65), 64},
  };
  for (const Case& c : cases) {
    rapidjson::Document doc;
    const auto error = ParseJsonDocument(c.text, doc);
    // The text is cut to 20 characters to keep a failure message readable.
    ASSERT_TRUE(error) << c.text.substr(0, 20);
    EXPECT_EQ(error->kind, JsonError::Kind::TooDeep);
    EXPECT_EQ(error->message, "nesting deeper than 64 levels");
    EXPECT_EQ(error->offset, c.offset);
    EXPECT_EQ(error->Describe(), "nesting deeper than 64 levels (at offset " + std::to_string(c.offset) + ")");
    EXPECT_TRUE(doc.IsNull());
  }
}

TEST(BoundedJsonTest, TheLimitsAreInclusiveAndStated) {
  rapidjson::Document doc;
  EXPECT_FALSE(ParseJsonDocument(NestedJsonArrays(64), doc));
  EXPECT_TRUE(doc.IsArray());
  // The object, the inner object and the array make three levels. With a limit of 2 the array is
  // one too many, and its bracket is at offset 10.
  EXPECT_FALSE(ParseJsonDocument(R"({"a":{"b":[1]}})", doc, {.maxDepth = 3}));
  const auto deep = ParseJsonDocument(R"({"a":{"b":[1]}})", doc, {.maxDepth = 2});
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->Describe(), "nesting deeper than 2 levels (at offset 10)");

  // The text is exactly 6 bytes. The trailing space in the next call makes it 7, so white space
  // counts towards the size.
  EXPECT_FALSE(ParseJsonDocument("[1, 2]", doc, {.maxBytes = 6}));
  const auto large = ParseJsonDocument("[1, 2] ", doc, {.maxBytes = 6});
  ASSERT_TRUE(large);
  EXPECT_EQ(large->kind, JsonError::Kind::TooLarge);
  EXPECT_EQ(large->message, "a text of 7 bytes, over the limit of 6");
}

// The texts with zero bytes are built with an explicit length, since a string made from a plain
// literal would stop at the first zero. Outside a string the zero byte gets its own message;
// inside one it reads as the end of the text, so the closing quote is reported missing at offset
// 3.
TEST(BoundedJsonTest, SyntaxErrorsAndZeroBytesKeepTheirOffsets) {
  struct Case {
    std::string text;
    std::size_t offset;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", 0, "The document is empty."},
      {"[1,", 3, "Invalid value."},
      {"{} x", 3, "The document root must not be followed by other values."},
      {std::string("{}\0\0\0", 5), 2, "a zero byte in the text"},
      {std::string("[\"a\0\"]", 6), 3, "Missing a closing quotation mark in string."},
  };
  for (const Case& c : cases) {
    rapidjson::Document doc;
    const auto error = ParseJsonDocument(c.text, doc);
    ASSERT_TRUE(error) << c.message;
    EXPECT_EQ(error->kind, JsonError::Kind::Syntax) << c.message;
    EXPECT_EQ(error->offset, c.offset) << c.message;
    EXPECT_EQ(error->message, c.message);
  }
}

// The cases put a lone low surrogate alone, amid text and in a key, then a high one with nothing
// after it and one followed by an ordinary escape.
TEST(BoundedJsonTest, AStringThatEscapesALoneSurrogateIsRefusedAsNotUtf8) {
  // RapidJSON itself refuses a high surrogate without its low half; a lone
  // low one it would decode into bytes that are not UTF-8.
  const std::vector<std::string> refused = {
      R"(["\uDC00"])", R"(["ab\uDFFFcd"])", R"({"\uDC00": 1})", R"(["\uD800"])", R"(["\uD800\u0041"])",
  };
  for (const std::string& text : refused) {
    rapidjson::Document doc;
    const auto error = ParseJsonDocument(text, doc);
    ASSERT_TRUE(error) << text;
    EXPECT_EQ(error->kind, JsonError::Kind::Syntax) << text;
    EXPECT_EQ(error->message, "The surrogate pair in string is invalid.") << text;
    EXPECT_TRUE(doc.IsNull());
  }
  // A whole pair, and text beside 0xED that is no surrogate (U+D55C), pass.
  rapidjson::Document doc;
  EXPECT_FALSE(ParseJsonDocument("[\"\\uD83D\\uDE00\", \"\\u00e9\", \"\xED\x95\x9C\"]", doc));
  ASSERT_TRUE(doc.IsArray());
  EXPECT_EQ(std::string(doc[0].GetString()), "\xF0\x9F\x98\x80");
  EXPECT_EQ(std::string(doc[2].GetString()), "\xED\x95\x9C");
}

// A handler that refuses the first string, as the readers refuse a wrong type.
struct RefusesStrings : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RefusesStrings> {
  int values = 0;
  // The base handler sends each event not overridden here to Default, the start of an array
  // included. The comma expression counts it and returns true, which lets the parse go on.
  bool Default() { return ++values, true; }
  // Returning false is how a RapidJSON handler stops the reader.
  bool String(const char*, rapidjson::SizeType, bool) { return false; }
};

TEST(BoundedJsonTest, AHandlerThatStopsTheParseIsToldApartFromBadText) {
  RefusesStrings handler;
  const auto error = ParseJson(R"([1, null, "x"])", handler);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, JsonError::Kind::Handler);
  // The handler is told of a string once it has been read whole, so the offset is just past the
  // closing quote: it opens at 10 and closes at 12.
  EXPECT_EQ(error->offset, 13u);
  EXPECT_EQ(handler.values, 3);  // [, 1, null

  // This handler accepts arrays, so here the depth limit ends the parse and the kind must say so.
  RefusesStrings deep;
  const auto tooDeep = ParseJson(NestedJsonArrays(), deep);
  ASSERT_TRUE(tooDeep);
  EXPECT_EQ(tooDeep->kind, JsonError::Kind::TooDeep);
}

TEST(BoundedJsonTest, ParseFlagsReachTheReader) {
  rapidjson::Document doc;
  // NaN is not JSON, so it is refused unless the flag is passed on to the reader.
  EXPECT_TRUE(ParseJsonDocument("[NaN]", doc));
  EXPECT_FALSE(ParseJsonDocument<rapidjson::kParseNanAndInfFlag>("[NaN, -Infinity]", doc));
  ASSERT_TRUE(doc.IsArray());
  EXPECT_TRUE(doc[1].IsDouble());
  // The byte 0xFF cannot occur in UTF-8. It is refused with the validating flag, and the same text
  // parses without it.
  EXPECT_TRUE(ParseJsonDocument<rapidjson::kParseValidateEncodingFlag>("[\"\xff\"]", doc));
  EXPECT_FALSE(ParseJsonDocument("[\"\xff\"]", doc));
}

}  // namespace
