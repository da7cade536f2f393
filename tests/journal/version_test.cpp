/*
 * Checks version parsing and ordering against reference cases kept in JSON, then checks what
 * startup repair does with an inner and an outer version. The tests of OrvVersion need only texts.
 * The fixture tests write an outer manifest into a temporary update folder, hand the inner version
 * over through hooks, run the repair and look at the folder, the report, the reload count and the
 * log. One temporary folder serves a whole test, so the loops write the outer manifest again for
 * each case.
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>

#include "journal/OrvStartupRepair.h"
#include "journal/OrvVersion.h"
#include "journal_test_support.h"
#include "test_support.h"

namespace {

using namespace orv::test::journal;
using orv::test::LogCapture;
using orv::test::TempDir;

// Parse copies the strings it keeps into the document, so the temporary file text may end with the
// statement. A parse error is recorded but does not stop the caller, which still gets the
// document.
rapidjson::Document LoadCases() {
  rapidjson::Document doc;
  doc.Parse(orv::test::ReadFile(orv::test::SourcePath("tests/data/journal/versions.json")).c_str());
  EXPECT_FALSE(doc.HasParseError());
  return doc;
}

// A strong_ordering compares only with a literal zero and does not convert to int, so it is mapped
// to the -1, 0 or 1 that the JSON cases hold under "result".
int Sign(std::strong_ordering o) { return o < 0 ? -1 : o > 0 ? 1 : 0; }

TEST(OrvVersionTest, ComparesAsTheReferenceCases) {
  const auto doc = LoadCases();
  for (const auto& c : doc["compare"].GetArray()) {
    const auto a = OrvVersion::Parse(c["a"].GetString());
    const auto b = OrvVersion::Parse(c["b"].GetString());
    ASSERT_TRUE(a && b) << c["a"].GetString() << " vs " << c["b"].GetString();
    EXPECT_EQ(Sign(*a <=> *b), c["result"].GetInt()) << c["a"].GetString() << " vs " << c["b"].GetString();
    // The swapped comparison must give the opposite sign: a result of 1 demands -1 here, and 0
    // stays 0. An ordering that is wrong in one direction only is caught this way.
    EXPECT_EQ(Sign(*b <=> *a), -c["result"].GetInt()) << c["b"].GetString() << " vs " << c["a"].GetString();
  }
}

TEST(OrvVersionTest, ParsesValidTextsIntoTheirComponents) {
  const auto doc = LoadCases();
  for (const auto& c : doc["valid"].GetArray()) {
    const auto v = OrvVersion::Parse(c["text"].GetString());
    ASSERT_TRUE(v) << c["text"].GetString();
    const auto& parts = c["components"].GetArray();
    // This has to stop the test on a mismatch, because the loop below asks for as many components
    // as the JSON lists.
    ASSERT_EQ(v->ComponentCount(), static_cast<int>(parts.Size())) << c["text"].GetString();
    for (rapidjson::SizeType i = 0; i < parts.Size(); ++i)
      EXPECT_EQ(v->Component(static_cast<int>(i)), parts[i].GetInt());
  }
}

TEST(OrvVersionTest, RejectsInvalidTexts) {
  const auto doc = LoadCases();
  for (const auto& c : doc["invalid"].GetArray()) EXPECT_FALSE(OrvVersion::Parse(c.GetString())) << c.GetString();
  // Beyond the reference list: blanks, signs, overflow, embedded zero bytes.
  for (std::string_view text :
       std::initializer_list<std::string_view>{" 1.2", "1.2 ", "+1.2", "1.2147483648", "1.99999999999999999999",
                                               std::string_view("1.2\0", 4), "1.2.3.4."}) {
    // The view of length 4 holds the three characters 1.2 and a zero byte; a parser that stopped
    // at the zero would accept it.
    EXPECT_FALSE(OrvVersion::Parse(text)) << text;
  }
  // The largest 32-bit signed value still fits a component; the list above has the same text with
  // one more, 2147483648, which must fail.
  EXPECT_TRUE(OrvVersion::Parse("1.2147483647"));
}

// Members are built in the order they are declared, and that order matters: the layout needs the
// directory's path, and the update path is asked for once the layout is in place.
class InnerOuterVersionTest : public ::testing::Test {
 protected:
  TempDir dir{"orv-versions"};
  ScopedAppLayout layout{dir.str()};
  std::string updates = OrvStartupRepair::UpdateDataPath();
};

TEST_F(InnerOuterVersionTest, EmptiesTheUpdateFolderOnlyForANewerPackage) {
  const auto doc = LoadCases();
  for (const auto& c : doc["inner_outer"].GetArray()) {
    const std::string inner = c["inner"].GetString(), outer = c["outer"].GetString();
    WriteOuterManifest(updates, outer);
    // A file in a subfolder, next to the manifest, makes an empty snapshot mean that nested
    // content went too. It is written in each round because an earlier case may have emptied the
    // folder.
    orv::test::WriteFile(std::filesystem::path(updates) / "sub/bundle.ab", "bytes");
    int reloads = 0;
    const OrvRepairReport report = OrvStartupRepair::Run(FileVersionHooks(updates, inner, &reloads));
    const bool cleaned = c["cleans_update_folder"].GetBool();
    EXPECT_EQ(Snapshot(updates).empty(), cleaned) << inner << " vs " << outer;
    EXPECT_EQ(report.changedUpdateFolder, cleaned) << inner << " vs " << outer;
    EXPECT_EQ(reloads, cleaned ? 1 : 0) << inner << " vs " << outer;
    // A journal that does not exist counts as an empty one, so the check holds whether or not the
    // run created the file.
    EXPECT_EQ(JournalText(dir.path()).value_or(std::string(kEmptyJournal)), kEmptyJournal);
  }
}

TEST_F(InnerOuterVersionTest, InvalidVersionTextIsLoggedAndNothingIsCompared) {
  const auto doc = LoadCases();
  for (const auto& c : doc["invalid"].GetArray()) {
    // One side is bad at a time while the other stays valid. With a bad outer text the inner
    // version is 9.0, high enough that reading the bad text as a low version would call for a
    // cleanup.
    for (const bool innerInvalid : {true, false}) {
      const std::string bad = c.GetString();
      WriteOuterManifest(updates, innerInvalid ? "1.0" : bad);
      LogCapture log;
      const auto report =
          OrvStartupRepair::CheckInnerOuterVersion(FileVersionHooks(updates, innerInvalid ? bad : "9.0"));
      EXPECT_EQ(report, OrvRepairReport{}) << bad;
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(updates) / "OrvAssetBundleMainManifest.json")) << bad;
      // Stops here unless there is exactly one error, since the next line indexes the list.
      ASSERT_EQ(log.Errors().size(), 1u) << bad;
      EXPECT_NE(log.Errors()[0].find("error[not a version number"), std::string::npos) << log.Errors()[0];
    }
  }
}

// Each block has its own LogCapture, so its error count starts at zero and covers one call alone.
TEST_F(InnerOuterVersionTest, MissingManifestsOrVersionsAndThrowingLoadersStopQuietlyOrLogged) {
  WriteOuterManifest(updates, "1.0");
  {
    LogCapture log;  // no inner manifest: nothing to compare, nothing to say
    EXPECT_EQ(OrvStartupRepair::CheckInnerOuterVersion(FileVersionHooks(updates, std::nullopt)), OrvRepairReport{});
    EXPECT_TRUE(log.Errors().empty());
  }
  {
    LogCapture log;  // no hooks at all
    EXPECT_EQ(OrvStartupRepair::CheckInnerOuterVersion({}), OrvRepairReport{});
    EXPECT_TRUE(log.Errors().empty());
  }
  {
    LogCapture log;  // a manifest without an ABVersion
    auto hooks = FileVersionHooks(updates, "2.0");
    hooks.loadInner = [] { return OrvBundleManifestVersion{true, std::nullopt}; };
    EXPECT_EQ(OrvStartupRepair::CheckInnerOuterVersion(hooks), OrvRepairReport{});
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0],
              "[OrvStartupRepair]:CheckInnerOuterVersion innerVersion[] outerVersion[1.0] error[not a version "
              "number; nothing compared]");
  }
  {
    LogCapture log;  // an outer manifest that does not parse
    auto hooks = FileVersionHooks(updates, "2.0");
    // The return type is spelled out because a body that only throws would be deduced as returning
    // void, which does not fit the hook.
    hooks.loadOuter = []() -> OrvBundleManifestVersion { throw std::runtime_error("bad manifest json"); };
    EXPECT_EQ(OrvStartupRepair::CheckInnerOuterVersion(hooks), OrvRepairReport{});
    EXPECT_TRUE(log.Has(engine::LogLevel::Error,
                        "[OrvStartupRepair]:CheckInnerOuterVersion outerManifest error[bad manifest json]"));
  }
  // The manifest written once at the top must have outlived all four calls.
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(updates) / "OrvAssetBundleMainManifest.json"));
}

}  // namespace
