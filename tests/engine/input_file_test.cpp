// Recorded input files: what a line must hold, the limits, and the order
// the events come out in.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/input_file.h"
#include "test_support.h"

namespace orv::test {
namespace {

using engine::InputEventKind;
using engine::ParseInputEvents;

// The release on frame 3 comes first in the file, yet sorts behind the two events of frame 2.
// Those two keep their file order, press before move, so the sort has to be stable. The text also
// mixes a CRLF ending, an empty line, a line of spaces and a last line without a newline, and none
// of these may add or lose an event.
TEST(InputFileTest, ReadsEveryKindAndKeepsTheFileOrderWithinAFrame) {
  std::string error;
  const auto events = ParseInputEvents(
      "{\"frame\": 3, \"kind\": \"release\", \"x\": 1.5, \"y\": -2}\r\n"
      "\n"
      "   \n"
      "{\"frame\": 2, \"kind\": \"press\", \"x\": 10, \"y\": 20}\n"
      "{\"frame\": 2, \"kind\": \"move\", \"x\": 11, \"y\": 21}\n"
      "{\"kind\": \"key_down\", \"key\": \"space\", \"frame\": 7}\n"
      "{\"frame\": 8, \"kind\": \"key_up\", \"key\": \"left shift\"}",
      error);
  ASSERT_TRUE(events) << error;
  ASSERT_EQ(events->size(), 5u);
  // Expected order after sorting: file events 2 and 3 first, then event 1, then 4 and 5.
  const std::vector<std::pair<int, InputEventKind>> order = {{2, InputEventKind::PointerDown},
                                                             {2, InputEventKind::PointerMove},
                                                             {3, InputEventKind::PointerUp},
                                                             {7, InputEventKind::KeyDown},
                                                             {8, InputEventKind::KeyUp}};
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ((*events)[i].frame, order[i].first) << i;
    EXPECT_EQ((*events)[i].event.kind, order[i].second) << i;
  }
  // Index 2 is the release that opened the file, so its position must have moved along with it
  // during the sort.
  EXPECT_EQ((*events)[2].event.position, engine::Vector2(1.5f, -2.0f));
  EXPECT_EQ((*events)[4].event.key, "left shift");
  // What a window records reads back as the same events.
  std::string text;
  // Formatting, parsing and formatting again must give the same text, which checks writer and
  // reader against each other without comparing event objects.
  for (const auto& e : *events) text += engine::FormatInputEvent(e) + "\n";
  const auto again = ParseInputEvents(text, error);
  ASSERT_TRUE(again) << error;
  for (std::size_t i = 0; i < events->size(); ++i)
    EXPECT_EQ(engine::FormatInputEvent((*again)[i]), engine::FormatInputEvent((*events)[i]));
}

TEST(InputFileTest, ALineThatIsNotAnEventIsRefusedWithItsNumberAndReason) {
  struct Case {
    // The reason is matched as a part of the message, so a case may give just the beginning of the
    // wording it expects.
    std::string line, reason;
  } cases[] = {
      {"{\"frame\": 1, \"kind\": \"press\", \"x\": 1", "not JSON"},
      {"[1, 2]", "not a JSON object"},
      {"{\"frame\": 1, \"kind\": \"press\", \"x\": 1, \"y\": 2} {}", "text after the object"},
      {"{\"kind\": \"press\", \"x\": 1, \"y\": 2}", "\"frame\" is missing"},
      {"{\"frame\": 0, \"kind\": \"press\", \"x\": 1, \"y\": 2}", "\"frame\" must be a whole number from 1"},
      {"{\"frame\": 1.5, \"kind\": \"press\", \"x\": 1, \"y\": 2}", "\"frame\" must be a whole number from 1"},
      {"{\"frame\": 99999999999, \"kind\": \"press\", \"x\": 1, \"y\": 2}", "\"frame\" must be a whole number"},
      {"{\"frame\": 1, \"x\": 1, \"y\": 2}", "\"kind\" is missing"},
      {"{\"frame\": 1, \"kind\": \"tap\", \"x\": 1, \"y\": 2}", "\"kind\" must be one of"},
      {"{\"frame\": 1, \"kind\": \"press\", \"x\": 1}", "a pointer event needs \"x\" and \"y\""},
      {"{\"frame\": 1, \"kind\": \"press\", \"x\": \"1\", \"y\": 2}", "\"x\" must be a number of pixels"},
      {"{\"frame\": 1, \"kind\": \"press\", \"x\": 1e7, \"y\": 2}", "\"x\" must be a number of pixels within"},
      {"{\"frame\": 1, \"kind\": \"press\", \"x\": 1, \"y\": 2, \"key\": \"a\"}", "takes no \"key\""},
      {"{\"frame\": 1, \"kind\": \"key_down\"}", "a key event needs \"key\""},
      {"{\"frame\": 1, \"kind\": \"key_down\", \"key\": \"A\"}", "\"key\" must be a key name"},
      {"{\"frame\": 1, \"kind\": \"key_up\", \"key\": \"a\", \"x\": 1}", "takes no \"x\" or \"y\""},
      {"{\"frame\": 1, \"kind\": \"key_up\", \"key\": \"a\", \"frmae\": 2}", "unknown member \"frmae\""},
      {"{\"frame\": 1, \"kind\": \"key_up\", \"key\": \"a\", \"n\": " + std::string(3000, '[') + "}",
       "longer than 1024 bytes"},
  };
  // The last case nests 3000 brackets but expects the length message, so the 1024-byte limit has
  // to be tested before the JSON is parsed. The frame 99999999999 is a whole number, but too large
  // for a 32-bit int, and must be refused instead of wrapped.
  for (const Case& c : cases) {
    std::string error;
    const std::string text = "{\"frame\": 1, \"kind\": \"move\", \"x\": 0, \"y\": 0}\n\n" + c.line + "\n";
    EXPECT_FALSE(ParseInputEvents(text, error)) << c.line;
    EXPECT_THAT(error, ::testing::StartsWith("line 3: ")) << c.line;
    EXPECT_THAT(error, ::testing::HasSubstr(c.reason)) << c.line;
  }
}

// Limits are inclusive: two events pass with maxEvents at 2, and the third is refused with the
// number of its own line.
TEST(InputFileTest, TheFileItselfIsBounded) {
  std::string error;
  engine::InputFileLimits limits;
  limits.maxEvents = 2;
  const std::string line = "{\"frame\": 1, \"kind\": \"move\", \"x\": 0, \"y\": 0}\n";
  EXPECT_TRUE(ParseInputEvents(line + line, error, limits));
  EXPECT_FALSE(ParseInputEvents(line + line + line, error, limits));
  EXPECT_EQ(error, "line 3: more than 2 events");
  // The byte limit now equals one line and the text holds two. Two events are still within
  // maxEvents, so the size is what refuses it.
  limits.maxBytes = line.size();
  EXPECT_FALSE(ParseInputEvents(line + line, error, limits));
  EXPECT_THAT(error, ::testing::HasSubstr("larger than"));

  TempDir dir;
  // A missing path and a folder are told apart by their messages, so a caller can show the reason
  // as it stands.
  EXPECT_FALSE(engine::ReadInputFile((dir / "none.jsonl").string(), error));
  EXPECT_EQ(error, "no such file");
  EXPECT_FALSE(engine::ReadInputFile(dir.str(), error));
  EXPECT_EQ(error, "not a file");
  // An empty file is valid input: the result is present and holds no events, unlike the failures
  // above, which return no result.
  WriteFile(dir / "empty.jsonl", "");
  const auto empty = engine::ReadInputFile((dir / "empty.jsonl").string(), error);
  ASSERT_TRUE(empty) << error;
  EXPECT_TRUE(empty->empty());
}

}  // namespace
}  // namespace orv::test
