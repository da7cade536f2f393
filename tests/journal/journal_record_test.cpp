/*
 * Tests the journal file on disk: recording an operation, reading the records back and removing
 * one. Entries are keyed by target folder, and a change leaves the other entries in place, so the
 * tests compare complete file contents. Two rules protect the file: a removal that finds no entry
 * does not touch it, and a journal that cannot be parsed is not replaced.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "journal/OrvFileHelper.h"
#include "journal_test_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::test::journal;
using orv::test::LogCapture;
using orv::test::TempDir;

// Journalled folders lie inside the data folder: "/d/x" in a test stands for
// "<data folder>/d/x", in paths and in journal texts alike.
class JournalRecordTest : public ::testing::Test {
 protected:
  std::string Journal() const { return orv::test::ReadFile(dir / "OrvIORecord.txt"); }
  std::string D(std::string_view text) const {
    std::string out(text);
    // After each replacement the index skips the inserted text, which itself ends in /d/ and would
    // otherwise match again without end. With dir /tmp/x, "/d/A" becomes "/tmp/x/d/A" and the
    // search goes on at index 9, the A.
    for (std::size_t at = 0; (at = out.find("/d/", at)) != std::string::npos; at += dir.str().size() + 3)
      out.replace(at, 3, dir.str() + "/d/");
    return out;
  }
  TempDir dir{"orv-journal"};
  ScopedAppLayout layout{dir.str()};
};

TEST_F(JournalRecordTest, DefaultsAreThePersistentDataFolderAndOrvIORecordTxt) {
  EXPECT_EQ(OrvFileHelper::DefaultOrvIORecordFolder(), dir.str());
  EXPECT_EQ(OrvFileHelper::IORecordPath(), dir.str() + "/OrvIORecord.txt");
  EXPECT_EQ(OrvFileHelper::IORecordPath("/x/", "j.txt"), "/x/j.txt");
  // An empty folder falls back to the default one. In the line above, a trailing slash is not
  // doubled.
  EXPECT_EQ(OrvFileHelper::IORecordPath("", "j.txt"), dir.str() + "/j.txt");
  EXPECT_FALSE(OrvFileHelper::ReadIOOperationRecord());
}

TEST_F(JournalRecordTest, RecordWritesTheWholeJournalAndLeavesNoTemporaryFile) {
  ASSERT_TRUE(OrvFileHelper::RecordIOOperation(D("/d/Tmp"), D("/d/Updates"), OrvIOOperations::MOVEFROM));
  // The call takes source, then target, but the entry is keyed by target and writes TargetDir
  // first.
  EXPECT_EQ(Journal(), D(R"({"OpInfoDict":{"/d/Updates":{"TargetDir":"/d/Updates","SrcDir":"/d/Tmp","Op":1}}})"));
  ASSERT_TRUE(OrvFileHelper::RecordIOOperation(D("/d/Old"), D("/d/Old"), OrvIOOperations::REMOVE));
  EXPECT_EQ(Journal(), D(R"({"OpInfoDict":{"/d/Updates":{"TargetDir":"/d/Updates","SrcDir":"/d/Tmp","Op":1},)"
                         R"("/d/Old":{"TargetDir":"/d/Old","SrcDir":"/d/Old","Op":2}}})"));
  // The journal is the one entry left in the folder, so any temporary file used for writing is
  // gone.
  EXPECT_EQ(Snapshot(dir.path()).size(), 1u);
}

TEST_F(JournalRecordTest, RecordingTheSameTargetTwiceKeepsOneEntryWithTheSecondOperation) {
  ASSERT_TRUE(OrvFileHelper::RecordIOOperation(D("/d/A"), D("/d/T"), OrvIOOperations::REMOVE));
  ASSERT_TRUE(OrvFileHelper::RecordIOOperation(D("/d/B"), D("/d/T"), OrvIOOperations::MOVEFROM));
  const auto record = OrvFileHelper::ReadIOOperationRecord();
  ASSERT_TRUE(record);
  ASSERT_EQ(record->OpInfoDict.size(), 1u);
  // The second call replaces the source and the operation together, so no mix of the two records
  // can remain.
  EXPECT_EQ(*record->OpInfoDict.Find(D("/d/T")), (OrvIOEntry{D("/d/T"), D("/d/B"), OrvIOOperations::MOVEFROM}));
}

TEST_F(JournalRecordTest, RemovingAnAbsentRecordLeavesTheFileByteForByte) {
  EXPECT_TRUE(OrvFileHelper::RemoveIOOperationRecord(D("/d/T")));  // no file: nothing happens
  EXPECT_FALSE(fs::exists(dir / "OrvIORecord.txt"));
  // Hand-written with white space: a rewrite would show.
  const std::string text = D(" {\"OpInfoDict\": {\"/d/A\": {\"TargetDir\":\"/d/A\",\"SrcDir\":\"/d/A\",\"Op\":2}}}\n");
  orv::test::WriteFile(dir / "OrvIORecord.txt", text);
  // Equal text alone would not reveal a rewrite with the same content; the time stamp does.
  const auto before = fs::last_write_time(dir / "OrvIORecord.txt");
  EXPECT_TRUE(OrvFileHelper::RemoveIOOperationRecord(D("/d/T")));
  EXPECT_EQ(Journal(), text);
  EXPECT_EQ(fs::last_write_time(dir / "OrvIORecord.txt"), before);
}

TEST_F(JournalRecordTest, RemovingTheLastRecordLeavesAnEmptyDictionary) {
  ASSERT_TRUE(OrvFileHelper::RecordIOOperation(D("/d/A"), D("/d/A"), OrvIOOperations::REMOVE));
  EXPECT_TRUE(OrvFileHelper::RemoveIOOperationRecord(D("/d/A")));
  // The file stays, with an empty dictionary, instead of being deleted.
  EXPECT_EQ(Journal(), kEmptyJournal);
}

TEST_F(JournalRecordTest, AnotherFolderAndNameAreCreatedOnDemand) {
  const std::string folder = (dir / "a/b").string();
  ASSERT_TRUE(OrvFileHelper::RecordIOOperation(D("/d/s"), D("/d/t"), OrvIOOperations::MOVEFROM, folder, "j.json"));
  EXPECT_TRUE(fs::exists(dir / "a/b/j.json"));
  EXPECT_FALSE(fs::exists(dir / "OrvIORecord.txt"));
  EXPECT_EQ(OrvFileHelper::ReadIOOperationRecord(folder, "j.json")->OpInfoDict.size(), 1u);
  EXPECT_TRUE(OrvFileHelper::RemoveIOOperationRecord(D("/d/t"), folder, "j.json"));
  EXPECT_EQ(orv::test::ReadFile(dir / "a/b/j.json"), kEmptyJournal);
}

TEST_F(JournalRecordTest, UnparsableJournalIsNeitherOverwrittenNorUsed) {
  const std::string cut = D(R"({"OpInfoDict":{"/d/A":{"TargetDir":"/d/)");
  orv::test::WriteFile(dir / "OrvIORecord.txt", cut);
  // Reading passes the parse error on to the caller, while the two changing calls below log one
  // error each and return false.
  EXPECT_THROW(OrvFileHelper::ReadIOOperationRecord(), OrvIORecordParseError);
  LogCapture log;
  EXPECT_FALSE(OrvFileHelper::RecordIOOperation(D("/d/s"), D("/d/t"), OrvIOOperations::MOVEFROM));
  EXPECT_FALSE(OrvFileHelper::RemoveIOOperationRecord(D("/d/A")));
  EXPECT_EQ(Journal(), cut);
  ASSERT_EQ(log.Errors().size(), 2u);
  EXPECT_EQ(
      log.Errors()[0].rfind(
          D("[OrvFileHelper]:RecordIOOperation srcDir[/d/s] targetDir[/d/t] op[1] error[OrvIORecord parse error"), 0),
      0u)
      << log.Errors()[0];
}

TEST_F(JournalRecordTest, AFolderInThePlaceOfTheJournal) {
  // The inner folder makes this one non-empty, so its survival shows that nothing was cleared to
  // make room for the journal.
  fs::create_directories(dir / "OrvIORecord.txt/inside");
  EXPECT_FALSE(OrvFileHelper::ReadIOOperationRecord());
  LogCapture log;
  EXPECT_FALSE(OrvFileHelper::RecordIOOperation(D("/d/s"), D("/d/t"), OrvIOOperations::MOVEFROM));
  EXPECT_TRUE(log.HasSubstring("is not a file"));
  EXPECT_TRUE(fs::is_directory(dir / "OrvIORecord.txt/inside"));
}

TEST_F(JournalRecordTest, AJournalFolderThatCannotBeMadeIsLogged) {
  // blocker is a file, so blocker/j cannot be created as a folder.
  orv::test::WriteFile(dir / "blocker", "file");
  LogCapture log;
  EXPECT_FALSE(
      OrvFileHelper::RecordIOOperation(D("/d/s"), D("/d/t"), OrvIOOperations::REMOVE, (dir / "blocker/j").string()));
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_NE(log.Errors()[0].find("error[mkdir '"), std::string::npos) << log.Errors()[0];
}

}  // namespace
