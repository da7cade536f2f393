/*
 * Pins down how update manifests are read from and written to JSON, and which paths they may name.
 * Many cases parse a literal with FromJSON and then compare the members, the text that ToJSON
 * gives back, or the ManifestParseError that was thrown. The texts are compared character by
 * character, so a change in member order, spacing or null handling shows up here. The path cases
 * first test WhyPathEscapes on bare strings, then FindUnsafePath, which says where in a parsed
 * manifest the bad path sits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/ManifestParseError.h"
#include "base/ContainedPath.h"
#include "update/OrvDownloadFileManifest.h"

namespace {

using Strings = std::vector<std::string>;

// Has to stay in the exact compact form, because the round trip compares ToJSON(false) with this
// very text. The Details keys are out of alphabetical order on purpose, so that a container that
// sorts them is noticed. The sizes need 64 bits: 5000000000 + 300 + 0 gives the TotalSize of
// 5000000300.
constexpr const char* kSample = R"({"serializedVersion":2,"Version":"1.2.0","Hash":"rev7","TotalSize":5000000300,)"
                                R"("Packages":{"pkg.zip":[{"File":"a/x.bundle","Hash":"AA","Size":10},)"
                                R"({"File":"b.txt","Hash":"bb","Size":20,"SHA256":"s1"}]},)"
                                R"("Details":{"z.bundle":{"File":"z.bundle","Hash":"cc","Size":5000000000,"Type":0,)"
                                R"("Status":1},"pkg.zip":{"File":"pkg.zip","Hash":"dd","Size":300,"Type":1,)"
                                R"("Status":0,"SHA256":"s2"},"a.bundle":{"File":"a.bundle","Hash":null,"Size":0,)"
                                R"("Type":0,"Status":0}}})";

Strings DetailKeys(const OrvDownloadFileManifest& m) {
  Strings keys;
  for (const auto& [key, info] : m.Details) keys.push_back(key);
  return keys;
}

TEST(OrvDownloadFileManifestTest, EmptyManifestIsSharedAndHasItsExactForm) {
  // Comparing the two returned pointers shows that both calls hand out one shared object. Its Hash
  // is an empty text, unlike a manifest built by default, whose Hash is written as null.
  const auto a = OrvDownloadFileManifest::GetEmptyManifest();
  EXPECT_EQ(a, OrvDownloadFileManifest::GetEmptyManifest());
  EXPECT_EQ(a->ToJSON(false),
            R"({"serializedVersion":0,"Version":"0.0.0","Hash":"","TotalSize":0,"Packages":{},"Details":{}})");
}

TEST(OrvDownloadFileManifestTest, RoundTripKeepsValuesOrderAndTheCompactForm) {
  const auto m = OrvDownloadFileManifest::FromJSON(kSample);
  EXPECT_EQ(m.serializedVersion, 2);
  EXPECT_EQ(m.Version, "1.2.0");
  EXPECT_EQ(m.Hash, "rev7");
  EXPECT_EQ(m.TotalSize, 5000000300);
  // Iteration follows the order in the text, not the order of the keys.
  EXPECT_EQ(DetailKeys(m), (Strings{"z.bundle", "pkg.zip", "a.bundle"}));
  const OrvDownloadFileInfo& z = *m.Details.Find("z.bundle");
  EXPECT_EQ(z.Size, 5000000000);
  EXPECT_EQ(z.Status, static_cast<int>(OrvDownloadFileStatus::DOWNLOADED));
  EXPECT_FALSE(z.SHA256);
  EXPECT_EQ(m.Details.Find("pkg.zip")->Type, static_cast<int>(OrvDownloadFileType::PACKAGE));
  EXPECT_EQ(m.Details.Find("pkg.zip")->SHA256, "s2");
  // An explicit null is read as no value and must come back as null, while an absent SHA256 is
  // left out when written.
  EXPECT_FALSE(m.Details.Find("a.bundle")->Hash);
  const auto& files = *m.Packages.Find("pkg.zip");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].File, "a/x.bundle");
  EXPECT_EQ(files[0].Hash, "AA");
  EXPECT_FALSE(files[0].SHA256);
  EXPECT_EQ(files[1].SHA256, "s1");
  EXPECT_EQ(m.ToJSON(false), kSample) << "SHA256 written only where present, null for absent texts";
  // The indented form must carry the same data: parsing it and writing it compactly gives the
  // sample again.
  EXPECT_EQ(OrvDownloadFileManifest::FromJSON(m.ToJSON(true)).ToJSON(false), kSample);
}

TEST(OrvDownloadFileManifestTest, PrettyFormIndentsByFourBlanks) {
  OrvDownloadFileManifest m;
  m.Version = "1";
  const std::string pretty = m.ToJSON(true);
  EXPECT_EQ(pretty,
            "{\n    \"serializedVersion\": 0,\n    \"Version\": \"1\",\n    \"Hash\": null,\n    \"TotalSize\": 0,\n"
            "    \"Packages\": {},\n    \"Details\": {}\n}");
}

TEST(OrvDownloadFileManifestTest, AbsentMembersKeepDefaultsAndUnknownOnesAreSkipped) {
  // The skipped members hold nested arrays, objects and nulls, and known members follow them. Size
  // is still read as 3 after Extra, so skipping must end exactly at the close of the unknown
  // value.
  const auto m = OrvDownloadFileManifest::FromJSON(
      R"({"Comment":"made by hand","Details":{"a":{"Hash":"h","Extra":{"deep":[1,[2,{"x":null}]]},"Size":3}},)"
      R"("Later":[true,false],"Packages":{"p":[{"File":"f","Note":[[]]}]}})");
  const OrvDownloadFileInfo& a = *m.Details.Find("a");
  EXPECT_EQ(a.Status, static_cast<int>(OrvDownloadFileStatus::NONE));
  EXPECT_EQ(a.Type, static_cast<int>(OrvDownloadFileType::ORIGINAL));
  EXPECT_FALSE(a.File);
  EXPECT_EQ(a.Size, 3);
  EXPECT_FALSE(m.Version);
  EXPECT_EQ(m.Packages.Find("p")->at(0).File, "f");
  EXPECT_EQ(m.Packages.Find("p")->at(0).Size, 0);
}

TEST(OrvDownloadFileManifestTest, WrongTypesAndMalformedTextThrowParseErrors) {
  // Numbers are refused, not cut down to fit: 1099511627776 is 2^40, too big for the 32-bit Type,
  // and 18446744073709551615 is 2^64 - 1, beyond a signed 64-bit Size. The last text holds the
  // byte 0xff, which cannot occur in UTF-8.
  const char* cases[] = {
      R"({"Details":[]})",
      R"({"Details":null})",
      R"({"Details":"x"})",
      R"({"Packages":{"p":{"File":"f"}}})",
      R"({"Packages":{"p":[3]}})",
      R"({"Packages":[]})",
      R"({"Details":{"a":"text"}})",
      R"({"Details":{"a":null}})",
      R"({"Details":{"a":{"Size":"12"}}})",
      R"({"Details":{"a":{"Size":1.5}}})",
      R"({"Details":{"a":{"Type":1099511627776}}})",
      R"({"Details":{"a":{"Status":true}}})",
      R"({"Details":{"a":{"Size":18446744073709551615}}})",
      R"({"Version":1})",
      R"({"serializedVersion":"1"})",
      R"(["not","an","object"])",
      R"({"Version":"1")",
      R"({"Version":"1"} trailing)",
      "",
      "{\"Version\":\"\xff\"}",
  };
  for (const char* text : cases) EXPECT_THROW(OrvDownloadFileManifest::FromJSON(text), orv::ManifestParseError) << text;
  try {
    OrvDownloadFileManifest::FromJSON(R"({"Details":{"main.bundle":{"Size":"big"}}})");
    FAIL();
  } catch (const orv::ManifestParseError& e) {
    // The message names both the member and its entry. The offset counts from 0 and points just
    // past the refused value: "big" with its quotes fills bytes 34 to 38, which gives 39.
    EXPECT_STREQ(e.what(),
                 "OrvDownloadFileManifest: expected an integer for \"Size\" of the entry \"main.bundle\", found a "
                 "string (at offset 39)");
  }
}

TEST(OrvDownloadFileManifestTest, DeepNestingAndHugeTextsAreOrdinaryParseErrors) {
  // Deep enough to overflow the stack of a recursive parser.
  const std::string deep = "{\"Comment\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
  try {
    OrvDownloadFileManifest::FromJSON(deep);
    FAIL();
  } catch (const orv::ManifestParseError& e) {
    EXPECT_NE(std::string(e.what()).find("deeper than 64 levels"), std::string::npos) << e.what();
  }
  // The outer object and 62 arrays make 63 levels, which stays within the limit of 64, and the
  // member after them is still read.
  const std::string nested64 = "{\"Comment\":" + std::string(62, '[') + std::string(62, ']') + ",\"Version\":\"ok\"}";
  EXPECT_EQ(OrvDownloadFileManifest::FromJSON(nested64).Version, "ok");

  // The string's content alone reaches kMaxJSONBytes, and the 14 bytes of JSON around it push the
  // text over the limit.
  std::string huge = "{\"Comment\":\"" + std::string(OrvDownloadFileManifest::kMaxJSONBytes, 'x') + "\"}";
  EXPECT_THROW(OrvDownloadFileManifest::FromJSON(huge), orv::ManifestParseError);
}

TEST(OrvDownloadFileManifestTest, ByteOrderMarkIsSkippedInTextButRefusedInPackageBytes) {
  const std::string text = "\xEF\xBB\xBF{\"Version\":\"2\"}";
  EXPECT_EQ(OrvDownloadFileManifest::FromJSON(text).Version, "2");
  // A view into text, without a copy, so text has to outlive it. The mark is three bytes long,
  // hence subspan(3) below starts at the opening brace.
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  EXPECT_THROW(OrvDownloadFileManifest::FromJSONBytes(bytes), orv::ManifestParseError);
  EXPECT_EQ(OrvDownloadFileManifest::FromJSONBytes(bytes.subspan(3)).Version, "2");
}

TEST(OrvDownloadFileManifestTest, CreateWithInPackageFileInfoCopiesTheEntryAsADownloadedFile) {
  OrvInPackageFileInfo in;
  in.File = "a/b.txt";
  // Mixed case shows that the hash is copied as it stands.
  in.Hash = "AbC";
  in.Size = 7;
  in.SHA256 = "s";
  const auto info = OrvDownloadFileInfo::CreateWithInPackageFileInfo(in);
  EXPECT_EQ(info.File, "a/b.txt");
  EXPECT_EQ(info.Hash, "AbC");
  EXPECT_EQ(info.Size, 7);
  EXPECT_EQ(info.SHA256, "s");
  EXPECT_EQ(info.Status, 1);
  EXPECT_EQ(info.Type, 0);
  // The second argument replaces the default status of 1.
  EXPECT_EQ(OrvDownloadFileInfo::CreateWithInPackageFileInfo(in, 0).Status, 0);
}

TEST(ContainedPathTest, RefusesEveryManifestKeyThatLeavesItsFolder) {
  // The length is given because a plain C string would end at the NUL and leave just "a".
  const std::string with_nul("a\0b", 3);
  // One ".." part is enough for a refusal, even in "a/..", which climbs no higher than its start.
  // A colon is refused after a single leading letter, where it reads as a drive.
  const std::vector<std::string> unsafe = {"",     "/etc/passwd", "../x", "a/../../x", "a/..", "..",
                                           "a\\b", with_nul,      "C:x",  "c:/x",      "/",    "a:b"};
  for (const auto& path : unsafe) EXPECT_TRUE(WhyPathEscapes(path)) << path;
  // Dots inside a longer name are no ".." part, and "ab:c" and "1:x" do not start with a drive
  // letter.
  const Strings safe = {"a/b.bundle", "a..b/c", "..a", "a/.../b", "x/y/z.txt", "ab:c", "1:x"};
  for (const auto& path : safe) EXPECT_FALSE(WhyPathEscapes(path)) << path;
}

TEST(OrvDownloadFileManifestTest, FindUnsafePathNamesTheKeyOrInPackageFile) {
  EXPECT_FALSE(OrvDownloadFileManifest::FromJSON(kSample).FindUnsafePath());
  EXPECT_EQ(OrvDownloadFileManifest::FromJSON(R"({"Details":{"ok":{},"../up.bundle":{}}})").FindUnsafePath(),
            "Details key[../up.bundle] the path has a \"..\" part");
  EXPECT_EQ(OrvDownloadFileManifest::FromJSON(R"({"Packages":{"p.zip":[{"File":"/etc/x"}]}})").FindUnsafePath(),
            "Packages[p.zip] File[/etc/x] the path is absolute");
  // An entry without a File is reported as having an empty path, not passed over.
  EXPECT_EQ(OrvDownloadFileManifest::FromJSON(R"({"Packages":{"p.zip":[{"Hash":"h"}]}})").FindUnsafePath(),
            "Packages[p.zip] File[] the path is empty");
  // The JSON escape yields a real NUL inside the key. The message spells it as a backslash and a
  // zero, so the text stays printable.
  EXPECT_EQ(OrvDownloadFileManifest::FromJSON(R"({"Details":{"a\u0000b":{}}})").FindUnsafePath(),
            "Details key[a\\0b] the path holds a NUL byte");
}

}  // namespace
