/*
 * Tests the journal text format: how records become compact JSON and which texts can be read back.
 * ToJSON and FromJSON must undo each other, with entry order and odd path bytes intact. Reading
 * forgives missing, null or unknown members, but throws OrvIORecordParseError on damaged text or
 * values of the wrong type.
 */
#include <gtest/gtest.h>

#include "journal/OrvIORecord.h"

namespace {

// Keys each entry by its own TargetDir, as the journal does. Entries with an equal TargetDir would
// collapse into one.
OrvIORecord Record(std::initializer_list<OrvIOEntry> entries) {
  OrvIORecord record;
  for (const auto& e : entries) record.OpInfoDict.Set(e.TargetDir, e);
  return record;
}

TEST(OrvIORecordTest, WritesTheCompactLayoutInMemberOrder) {
  EXPECT_EQ(OrvIORecord{}.ToJSON(), R"({"OpInfoDict":{}})");
  // These targets are not in sorted order, so the expected text shows that insertion order is
  // kept.
  const auto record = Record({{"/d/Updates", "/d/Tmp", OrvIOOperations::MOVEFROM},
                              {"/d/A", "/d/A", OrvIOOperations::REMOVE},
                              {"/d/0", "/d/0", OrvIOOperations::NONE}});
  EXPECT_EQ(record.ToJSON(), R"({"OpInfoDict":{"/d/Updates":{"TargetDir":"/d/Updates","SrcDir":"/d/Tmp","Op":1},)"
                             R"("/d/A":{"TargetDir":"/d/A","SrcDir":"/d/A","Op":2},)"
                             R"("/d/0":{"TargetDir":"/d/0","SrcDir":"/d/0","Op":0}}})");
}

TEST(OrvIORecordTest, EscapesUnusualPathsAndReadsThemBack) {
  const std::string odd[] = {
      "/d/quote\"back\\slash",
      "/d/new\nline\ttab",
      std::string("/d/ctl\x01\x1f", 8),
      "/d/ünïcødé/球",
      "/d/not utf8 \xff\xfe",
      "/d/{brace}:[colon],",
      "",
  };
  OrvIORecord record;
  for (const auto& p : odd) record.OpInfoDict.Set(p, {p, p + "/src", OrvIOOperations::MOVEFROM});
  const std::string json = record.ToJSON();
  EXPECT_NE(json.find(R"(quote\"back\\slash)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"(new\nline\ttab)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"(ctl\u0001\u001F)"), std::string::npos) << json;
  EXPECT_EQ(json.find('\n'), std::string::npos);
  // The bytes FF FE are not valid UTF-8 and must still come back unchanged, since Linux file names
  // may hold them.
  EXPECT_EQ(OrvIORecord::FromJSON(json), record);
}

TEST(OrvIORecordTest, KeepsFileOrderAndReplacesInPlace) {
  auto record = Record({{"/z", "/z", OrvIOOperations::REMOVE}, {"/a", "/a", OrvIOOperations::REMOVE}});
  record.OpInfoDict.Set("/z", {"/z", "/src", OrvIOOperations::MOVEFROM});
  const auto parsed = OrvIORecord::FromJSON(record.ToJSON());
  std::vector<std::string> keys;
  for (const auto& [key, entry] : parsed.OpInfoDict) keys.push_back(key);
  // /z was set again after /a but keeps first place: replacing an entry does not move it.
  EXPECT_EQ(keys, (std::vector<std::string>{"/z", "/a"}));
  EXPECT_EQ(parsed.OpInfoDict.Find("/z")->SrcDir, "/src");
}

TEST(OrvIORecordTest, ReadsLeniently) {
  struct Case {
    const char* text;
    std::size_t entries;
  };
  // The number is the count of entries read. A null entry is dropped, while an empty object counts
  // as one entry with default members.
  const Case cases[] = {
      {"\xEF\xBB\xBF{\"OpInfoDict\":{}}", 0},                                           // byte-order mark
      {" {\n \"OpInfoDict\" : { } }\n", 0},                                             // white space
      {R"({"Other":1,"OpInfoDict":{"/a":{"Extra":[1],"Op":2,"TargetDir":"/a"}}})", 1},  // unknown members, any order
      {R"({"OpInfoDict":null})", 0},
      {R"({})", 0},
      {R"({"OpInfoDict":{"/a":null}})", 0},
      {R"({"OpInfoDict":{"/a":{}}})", 1},                         // every member missing: defaults
      {R"({"OpInfoDict":{"/a":{"Op":7,"TargetDir":null}}})", 1},  // an unknown operation is kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(OrvIORecord::FromJSON(c.text).OpInfoDict.size(), c.entries);
  }
  const auto kept = OrvIORecord::FromJSON(R"({"OpInfoDict":{"/a":{"Op":7,"TargetDir":null}}})");
  EXPECT_EQ(static_cast<int>(kept.OpInfoDict.Find("/a")->Op), 7);
  EXPECT_EQ(kept.OpInfoDict.Find("/a")->TargetDir, "");
}

TEST(OrvIORecordTest, RejectsWhatIsNotAJournal) {
  // 4294967296 is 2^32 and would wrap to 0, the number of NONE, if cut to 32 bits. The last text
  // is 17 valid characters plus a NUL byte; the explicit length keeps that byte in the string.
  const std::string cases[] = {
      "",
      "{",
      R"({"OpInfoDict":{"/a":{"TargetDir":"/a")",
      "[]",
      "null",
      R"({"OpInfoDict":[]})",
      R"({"OpInfoDict":{"/a":3}})",
      R"({"OpInfoDict":{"/a":{"TargetDir":5}}})",
      R"({"OpInfoDict":{"/a":{"Op":"1"}}})",
      R"({"OpInfoDict":{"/a":{"Op":1.5}}})",
      R"({"OpInfoDict":{"/a":{"Op":4294967296}}})",
      R"({"OpInfoDict":{}} trailing)",
      R"({"OpInfoDict":{}}{"OpInfoDict":{}})",
      std::string("{\"OpInfoDict\":{}}\0", 18),
  };
  for (const auto& text : cases) EXPECT_THROW(OrvIORecord::FromJSON(text), OrvIORecordParseError) << text;
}

}  // namespace
