/*
 * Exercises the repair done at app start, using real files in a temporary data folder. The tests
 * plant a journal, folder trees or both, run either the whole repair or one of its checks, then
 * compare the folders, the journal text, the returned report and the captured error lines with
 * what is expected. A record stands for an operation that has not finished: it leaves the journal
 * when the replay succeeds or can never succeed, and stays when a later start may still finish it.
 * Journals that cannot be parsed are set aside under a new name, and the later checks still run.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "hostile_inputs.h"
#include "journal/ObsoletePathHelper.h"
#include "journal/OrvFileHelper.h"
#include "journal/OrvStartupRepair.h"
#include "journal_test_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::test::journal;
using orv::test::LogCapture;
using orv::test::TempDir;

// GoogleTest builds a new fixture object for each test, so every test starts with an empty data
// folder and no journal. The product name Billiards appears as a folder name in both the current
// and the obsolete layout.
class StartupRepairTest : public ::testing::Test {
 protected:
  std::string P(std::string_view rel) const { return (dir / rel).string(); }
  // Looks only at the top level of the data folder, where the copies are put beside the journal.
  // The paths are gathered into a vector first, so a caller can delete the copies without changing
  // a folder that is still being iterated.
  std::vector<fs::path> Unreadable() const {
    std::vector<fs::path> copies;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().rfind("OrvIORecord.txt.unreadable-", 0) == 0) copies.push_back(e.path());
    return copies;
  }
  // The order of these members matters, because they are initialised from top to bottom: the
  // layout needs the folder, and the update path is asked for only once the layout is in place.
  // Destruction runs the other way, so the previous layout returns before the folder object ends.
  TempDir dir{"orv-repair"};
  ScopedAppLayout layout{dir.str(), "Billiards"};
  const std::string updates = OrvStartupRepair::UpdateDataPath();
  const std::string temporary = P("Billiards/UpdatesTemporary");
};

// The current layout puts the product before the folder name (Billiards/Updates), the obsolete one
// after it (Updates/Billiards/). The obsolete paths end in a slash, which lets other tests append
// a file name directly.
TEST_F(StartupRepairTest, FoldersFollowTheTwoLayouts) {
  EXPECT_EQ(updates, dir.str() + "/Billiards/Updates");
  EXPECT_EQ(ObsoletePathHelper::AppPersistentDataPath(), dir.str() + "/");
  EXPECT_EQ(ObsoletePathHelper::AppHotfixResPath(), dir.str() + "/Updates/Billiards/");
  EXPECT_EQ(ObsoletePathHelper::AppTemporaryResPath(), dir.str() + "/UpdatesTemporary/Billiards/");
  EXPECT_EQ(ObsoletePathHelper::AppResPath(), dir.str() + "/package-assets");
  EXPECT_EQ(ObsoletePathHelper::AppResPath4Web(), ObsoletePathHelper::AppResPath());
}

TEST_F(StartupRepairTest, NoJournalNothingToDo) {
  LogCapture log;
  // Equality with a default report means no change is claimed. A start with nothing to repair must
  // not create a journal either.
  EXPECT_EQ(OrvStartupRepair::Run({}), OrvRepairReport{});
  EXPECT_TRUE(log.Errors().empty());
  EXPECT_FALSE(fs::exists(P("OrvIORecord.txt")));
}

TEST_F(StartupRepairTest, ReplaysAnUnfinishedMoveAndRemovesItsRecord) {
  const TreeSnapshot source = MakeTree(20, 1), old = MakeTree(8, 2);
  WriteTree(temporary, source);
  WriteTree(updates, old);
  // Writing the record without doing the move leaves the state of a process that stopped between
  // the two steps.
  ASSERT_TRUE(OrvFileHelper::RecordIOOperation(temporary, updates, OrvIOOperations::MOVEFROM));
  int reloads = 0;
  const auto report = OrvStartupRepair::Run(FileVersionHooks(updates, std::nullopt, &reloads));
  EXPECT_EQ(Snapshot(updates), Merged(old, source));
  // A missing folder gives a snapshot with one entry, kMissing, so an empty snapshot proves that
  // the source folder still exists and has lost its contents.
  EXPECT_TRUE(Snapshot(temporary).empty());
  // The journal file is not deleted with its last record; it stays as an empty dictionary.
  EXPECT_EQ(JournalText(dir.path()), kEmptyJournal);
  EXPECT_TRUE(report.changedUpdateFolder);
  EXPECT_EQ(reloads, 1);
}

TEST_F(StartupRepairTest, ReplaysRemovalsInFileOrderAndKeepsUnknownOperations) {
  WriteTree(P("a"), MakeTree(5, 1));
  WriteTree(P("b"), MakeTree(5, 2));
  // The text is written by hand so that it can hold Op 9, which the repair does not know. The two
  // removals sit between entries that must survive, so the result also shows that the survivors
  // keep their order and their fields.
  orv::test::WriteFile(P("OrvIORecord.txt"),
                       "{\"OpInfoDict\":{"
                       "\"" +
                           P("none") + "\":{\"TargetDir\":\"" + P("none") +
                           "\",\"SrcDir\":\"x\",\"Op\":0},"
                           "\"" +
                           P("a") + "\":{\"TargetDir\":\"" + P("a") + "\",\"SrcDir\":\"" + P("a") +
                           "\",\"Op\":2},"
                           "\"" +
                           P("odd") + "\":{\"TargetDir\":\"" + P("odd") +
                           "\",\"SrcDir\":\"y\",\"Op\":9},"
                           "\"" +
                           P("b") + "\":{\"TargetDir\":\"" + P("b") + "\",\"SrcDir\":\"" + P("b") + "\",\"Op\":2}}}");
  const auto report = OrvStartupRepair::CheckUnfinishedIOOperations();
  EXPECT_TRUE(Snapshot(P("a")).empty());
  EXPECT_TRUE(Snapshot(P("b")).empty());
  EXPECT_TRUE(report.changedAnyFolder);
  // Both emptied folders lie outside Billiards/Updates, so only the general flag is set.
  EXPECT_FALSE(report.changedUpdateFolder);
  const std::string survivors =
      "{\"OpInfoDict\":{"
      "\"" +
      P("none") + "\":{\"TargetDir\":\"" + P("none") +
      "\",\"SrcDir\":\"x\",\"Op\":0},"
      "\"" +
      P("odd") + "\":{\"TargetDir\":\"" + P("odd") + "\",\"SrcDir\":\"y\",\"Op\":9}}}";
  EXPECT_EQ(JournalText(dir.path()), survivors);
  // An entry with Op 0 survives every start.
  OrvStartupRepair::CheckUnfinishedIOOperations();
  EXPECT_EQ(JournalText(dir.path()), survivors);
}

TEST_F(StartupRepairTest, AFailedReplayKeepsItsRecordUntilItCanFinish) {
  const TreeSnapshot source = MakeTree(12, 3);
  WriteTree(temporary, source);
  // A plain file named d2 blocks the folder of that name which the source tree needs, so the
  // replay fails for a reason that can go away.
  WriteTree(updates, {{"d2", "F:a file where the move needs a folder"}});
  ASSERT_TRUE(OrvFileHelper::RecordIOOperation(temporary, updates, OrvIOOperations::MOVEFROM));
  const std::string journal = *JournalText(dir.path());
  {
    LogCapture log;
    OrvStartupRepair::CheckUnfinishedIOOperations();
    // The record must stay byte for byte the same, since the next start has nothing else to tell
    // it what to finish.
    EXPECT_EQ(JournalText(dir.path()), journal);
    EXPECT_TRUE(log.HasSubstring("error[the replay failed; the record is kept for the next start]"));
  }
  fs::remove(fs::path(updates) / "d2");  // the obstacle is gone at the next start
  OrvStartupRepair::CheckUnfinishedIOOperations();
  EXPECT_EQ(Snapshot(updates), source);
  EXPECT_EQ(JournalText(dir.path()), kEmptyJournal);
}

TEST_F(StartupRepairTest, AMoveThatCanNeverFinishIsDropped) {
  WriteTree(P("a"), {{"f", "F:1"}});
  ASSERT_TRUE(OrvFileHelper::RecordIOOperation(P("gone"), updates, OrvIOOperations::MOVEFROM));
  // The target lies inside the source, so no later start could complete this move. The record
  // before it fails for good in another way: its source does not exist.
  ASSERT_TRUE(OrvFileHelper::RecordIOOperation(P("a"), P("a/inner"), OrvIOOperations::MOVEFROM));
  LogCapture log;
  OrvStartupRepair::CheckUnfinishedIOOperations();
  EXPECT_EQ(JournalText(dir.path()), kEmptyJournal);
  EXPECT_EQ(log.Errors().size(), 4u);  // the copy's own line and the drop, twice
  EXPECT_TRUE(
      log.HasSubstring("targetDir[" + updates + "] srcDir[" + P("gone") + "] op[1] error[the move can never finish"));
  // The exact match also shows that the folder named inner was not left behind in the source.
  EXPECT_EQ(Snapshot(P("a")), (TreeSnapshot{{"f", "F:1"}}));
}

// The replay once emptied the working directory for the entry "." and moved
// or emptied any absolute path the journal named.
TEST_F(StartupRepairTest, EntriesThatLeaveTheAppsFoldersAreDroppedAndTouchNothing) {
  // Two folders act as witnesses: one is reached through absolute paths and a link, the other
  // becomes the working directory, where the relative entries would land.
  TempDir outside{"orv-outside"}, cwd{"orv-cwd"};
  const TreeSnapshot outsideTree = {{"keep.txt", "F:1"}}, cwdTree = {{"g", "F:3"}, {"sub", "D"}, {"sub/f", "F:2"}};
  WriteTree(outside.path(), outsideTree);
  WriteTree(cwd.path(), cwdTree);
  WriteTree(P("inside"), {{"f", "F:4"}});
  // The link itself lies in the data folder but leads out of it, so a check of the path text alone
  // would accept it. The expected message names the resolved folder.
  fs::create_directory_symlink(outside.path(), P("link"));
  const std::string out = outside.str();
  OrvIORecord record;
  // Entries are keyed by target, so each needs a different target to avoid replacing an earlier
  // one.
  const auto add = [&](std::string target, std::string src, OrvIOOperations op) {
    record.OpInfoDict.Set(target, OrvIOEntry{target, src, op});
  };
  add(".", ".", OrvIOOperations::REMOVE);
  add("sub", "sub", OrvIOOperations::REMOVE);
  add(out, out, OrvIOOperations::REMOVE);
  add(P("link"), P("link"), OrvIOOperations::REMOVE);
  add(updates, out, OrvIOOperations::MOVEFROM);
  add(out + "/new", P("inside"), OrvIOOperations::MOVEFROM);
  add(P("inside"), "anything: a removal acts on its target only", OrvIOOperations::REMOVE);
  orv::test::WriteFile(P("OrvIORecord.txt"), record.ToJSON());

  const fs::path before = fs::current_path();
  // The working directory belongs to the whole process, so it is put back right after the repair,
  // before the checks and before the temporary folder goes away.
  fs::current_path(cwd.path());
  LogCapture log;
  OrvStartupRepair::CheckUnfinishedIOOperations();
  fs::current_path(before);

  EXPECT_EQ(Snapshot(outside.path()), outsideTree);
  EXPECT_EQ(Snapshot(cwd.path()), cwdTree);
  // The last entry is the only one carried out. The move that named this folder as its source was
  // dropped because of its target, and the witness tree shows that nothing arrived there.
  EXPECT_TRUE(Snapshot(P("inside")).empty());
  EXPECT_FALSE(fs::exists(updates));
  EXPECT_EQ(JournalText(dir.path()), kEmptyJournal);
  const std::string outsideText = ": outside the app's folders (it resolves to " + out;
  // Six of the seven entries are refused, in journal order. The full list is compared, so an extra
  // error line fails the test too.
  const std::vector<std::string> expected = {
      "targetDir[.] srcDir[.] op[2] error[targetDir not an absolute path; the record is dropped]",
      "targetDir[sub] srcDir[sub] op[2] error[targetDir not an absolute path; the record is dropped]",
      "targetDir[" + out + "] srcDir[" + out + "] op[2] error[targetDir outside the app's folders (it resolves to " +
          out + "); the record is dropped]",
      "targetDir[" + P("link") + "] srcDir[" + P("link") +
          "] op[2] error[targetDir outside the app's folders (it resolves to " + out + "); the record is dropped]",
      "targetDir[" + updates + "] srcDir[" + out + "] op[1] error[srcDir outside the app's folders (it resolves to " +
          out + "); the record is dropped]",
      "targetDir[" + out + "/new] srcDir[" + P("inside") +
          "] op[1] error[targetDir outside the app's folders (it resolves to " + out + "/new); the record is dropped]",
  };
  std::vector<std::string> expectedLines;
  for (const auto& e : expected) expectedLines.push_back("[OrvStartupRepair]:CheckUnfinishedIOOperations " + e);
  EXPECT_EQ(log.Errors(), expectedLines);
}

// Only the name with the .tmp- part counts as a leftover. There is no journal here, so the cleanup
// cannot depend on finding one.
TEST_F(StartupRepairTest, LeftoverTemporaryJournalFilesAreRemoved) {
  orv::test::WriteFile(P("OrvIORecord.txt.tmp-123-456"), R"({"OpInfoDict":{)");
  orv::test::WriteFile(P("OrvIORecord.txt.keep"), "not ours");
  OrvStartupRepair::CheckUnfinishedIOOperations();
  EXPECT_FALSE(fs::exists(P("OrvIORecord.txt.tmp-123-456")));
  EXPECT_TRUE(fs::exists(P("OrvIORecord.txt.keep")));
}

TEST_F(StartupRepairTest, AnUnparsableJournalIsKeptAsideAndTheChecksGoOn) {
  const std::string broken = R"({"OpInfoDict":{"/x":{"TargetDir":"/x","SrcD)";
  orv::test::WriteFile(P("OrvIORecord.txt"), broken);
  // The later checks still record and perform their own deletions.
  WriteTree(ObsoletePathHelper::AppHotfixResPath(), {{"Version.txt", "F:1"}});
  LogCapture log;
  // The marker file makes the obsolete folder due for deletion, which needs a record of its own.
  // It works only if a fresh journal can be started once the broken one is out of the way.
  const auto report = OrvStartupRepair::Run({});
  const auto copies = Unreadable();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(orv::test::ReadFile(copies[0]), broken);
  // The broken text is 43 bytes long, so offset 43 is its end, where the string that starts with
  // SrcD runs out.
  EXPECT_TRUE(log.Has(engine::LogLevel::Error, "[OrvStartupRepair]:CheckUnfinishedIOOperations journal[" +
                                                   P("OrvIORecord.txt") +
                                                   "] error[OrvIORecord parse error at offset 43: Missing a closing "
                                                   "quotation mark in string.] copy[" +
                                                   copies[0].string() + "]"))
      << (log.Errors().empty() ? "" : log.Errors()[0]);
  EXPECT_FALSE(fs::exists(ObsoletePathHelper::AppHotfixResPath()));
  EXPECT_TRUE(report.changedAnyFolder);
  EXPECT_EQ(JournalText(dir.path()), kEmptyJournal);
}

TEST_F(StartupRepairTest, AJournalNestedTooDeepIsKeptAsideLikeAnyUnparsableOne) {
  // Once crashed every boot: the recursive parser overflowed the stack.
  const std::string deep = orv::test::NestedJsonArrays(orv::test::kHostileJsonDepth, R"({"OpInfoDict":{"/x":)", "}}");
  orv::test::WriteFile(P("OrvIORecord.txt"), deep);
  LogCapture log;
  OrvStartupRepair::Run({});
  const auto copies = Unreadable();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(orv::test::ReadFile(copies[0]), deep);
  // The prefix takes 20 bytes and opens two levels. The first 62 array brackets, at offsets 20 to
  // 81, reach level 64; the next one, at offset 82, would be level 65 and is refused.
  EXPECT_TRUE(log.HasSubstring("error[OrvIORecord parse error at offset 82: nesting deeper than 64 levels]"))
      << (log.Errors().empty() ? "" : log.Errors()[0].substr(0, 300));
  EXPECT_EQ(JournalText(dir.path()), kEmptyJournal);
}

TEST_F(StartupRepairTest, AJournalOverItsSizeLimitIsKeptAsideUnread) {
  std::string huge = R"({"OpInfoDict":{}})";
  // Trailing spaces are valid JSON, so size is the only reason to refuse this journal. One byte
  // over the limit of 4194304 gives the 4194305 in the message.
  huge.resize(OrvIORecord::kMaxBytes + 1, ' ');
  orv::test::WriteFile(P("OrvIORecord.txt"), huge);
  LogCapture log;
  OrvStartupRepair::Run({});
  ASSERT_EQ(Unreadable().size(), 1u);
  EXPECT_TRUE(log.HasSubstring("error[OrvIORecord a file of 4194305 bytes, over the limit of 4194304]"));
  EXPECT_EQ(JournalText(dir.path()), kEmptyJournal);
}

TEST_F(StartupRepairTest, AJournalCutAtAnyByteNeverStopsTheChecks) {
  ASSERT_TRUE(OrvFileHelper::RecordIOOperation(temporary, updates, OrvIOOperations::MOVEFROM));
  ASSERT_TRUE(OrvFileHelper::RecordIOOperation(P("old"), P("old"), OrvIOOperations::REMOVE));
  const std::string full = *JournalText(dir.path());
  const TreeSnapshot source = MakeTree(3, 4);
  // The range includes both ends: cut 0 leaves an empty file, and the last pass leaves the whole
  // journal, which must be replayed.
  for (std::size_t cut = 0; cut <= full.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    // Each pass rebuilds the folders and removes earlier copies; otherwise a replay or a copy from
    // one cut would spoil the counts of the next.
    fs::remove_all(P("Billiards"));
    for (const auto& copy : Unreadable()) fs::remove(copy);
    WriteTree(temporary, source);
    orv::test::WriteFile(P("OrvIORecord.txt"), full.substr(0, cut));
    LogCapture log;
    OrvStartupRepair::Run(FileVersionHooks(updates, "1.0"));
    EXPECT_EQ(JournalText(dir.path()), kEmptyJournal);
    // The last byte closes the outermost object, so every shorter piece is invalid JSON, must be
    // set aside and may log just one error.
    if (cut < full.size()) {
      EXPECT_EQ(Unreadable().size(), 1u);
      EXPECT_EQ(log.Errors().size(), 1u);
      EXPECT_EQ(Snapshot(temporary), source);  // nothing replayed
    } else {
      EXPECT_TRUE(Unreadable().empty());
      EXPECT_EQ(Snapshot(updates), source);
    }
  }
}

TEST_F(StartupRepairTest, AFolderInThePlaceOfTheJournalIsLoggedAndTheChecksFinish) {
  fs::create_directories(P("OrvIORecord.txt"));
  WriteTree(ObsoletePathHelper::AppHotfixResPath(), {{"UpdateFile.txt", "F:1"}});
  LogCapture log;
  EXPECT_NO_THROW(OrvStartupRepair::Run(FileVersionHooks(updates, "9.9")));
  EXPECT_TRUE(log.HasSubstring("CheckUnfinishedIOOperations journal[" + P("OrvIORecord.txt") + "] error["));
  // Unjournalled deletions are not attempted.
  EXPECT_TRUE(fs::exists(ObsoletePathHelper::AppHotfixResPath() + "UpdateFile.txt"));
  // Unlike a file that cannot be parsed, the folder is left where it is and not moved aside.
  EXPECT_TRUE(fs::is_directory(P("OrvIORecord.txt")));
}

TEST_F(StartupRepairTest, ObsoleteFoldersAreDeletedByTheirMarkers) {
  struct Case {
    bool hotfixMarker, temporaryMarker, hotfixGone, temporaryGone;
  };
  // A marker in the hotfix folder condemns both folders, while one in the temporary folder
  // condemns only that folder. With no marker, both stay, whatever else they hold.
  const Case cases[] = {
      {false, false, false, false},
      {true, false, true, true},  // with a marker in H, T goes even without one
      {false, true, false, true},
      {true, true, true, true},
  };
  const std::string h = ObsoletePathHelper::AppHotfixResPath(), t = ObsoletePathHelper::AppTemporaryResPath();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hotfixMarker) + std::to_string(c.temporaryMarker));
    fs::remove_all(P("Updates"));
    fs::remove_all(P("UpdatesTemporary"));
    WriteTree(h, {{"bundle.ab", "F:h"}, {"sub/x", "F:h"}});
    WriteTree(t, {{"bundle.ab", "F:t"}});
    if (c.hotfixMarker) orv::test::WriteFile(h + "Version.txt", "1");
    if (c.temporaryMarker) orv::test::WriteFile(t + "UpdateFile.txt", "1");
    const auto report = OrvStartupRepair::CheckOuterObsoleteVersion();
    EXPECT_EQ(!fs::exists(h), c.hotfixGone);
    EXPECT_EQ(!fs::exists(t), c.temporaryGone);
    EXPECT_EQ(report.changedAnyFolder, c.hotfixGone || c.temporaryGone);
    // The obsolete Updates/Billiards is a different folder from the current Billiards/Updates, so
    // deleting it must not count as a change to the latter.
    EXPECT_FALSE(report.changedUpdateFolder);
    EXPECT_TRUE(fs::exists(P("Updates")) && fs::exists(P("UpdatesTemporary")));  // only the product folders go
    // In the first case nothing is deleted, so there may be no journal yet; a missing file is
    // accepted as equal to an empty journal.
    EXPECT_EQ(JournalText(dir.path()).value_or(std::string(kEmptyJournal)), kEmptyJournal);
  }
}

TEST_F(StartupRepairTest, AnObsoleteFolderThatIsALinkLosesOnlyTheLink) {
  WriteTree(P("elsewhere"), {{"Version.txt", "F:1"}, {"keep.ab", "F:k"}});
  fs::create_directories(P("Updates"));
  // The marker is visible through the link, so the folder counts as obsolete and the deletion does
  // go ahead.
  fs::create_directory_symlink(P("elsewhere"), P("Updates/Billiards"));
  OrvStartupRepair::CheckOuterObsoleteVersion();
  // A plain exists call follows links and would also answer false for a link whose target is gone.
  // Asking for the link's own status proves that the link was removed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(P("Updates/Billiards"))));
  EXPECT_EQ(Snapshot(P("elsewhere")).size(), 2u);
}

TEST_F(StartupRepairTest, ReportsAFolderAroundTheUpdateFolderAsAChangeOfIt) {
  WriteTree(P("Billiards/Updates"), {{"a.ab", "F:1"}});
  ASSERT_TRUE(OrvFileHelper::RecordIOOperation(P("Billiards"), P("Billiards"), OrvIOOperations::REMOVE));
  EXPECT_TRUE(OrvStartupRepair::CheckUnfinishedIOOperations().changedUpdateFolder);
  // The folder sub was never created, so the flag follows from the paths in the record and does
  // not need a file to have moved.
  ASSERT_TRUE(OrvFileHelper::RecordIOOperation(P("Billiards/Updates/sub"), P("elsewhere"), OrvIOOperations::MOVEFROM));
  EXPECT_TRUE(OrvStartupRepair::CheckUnfinishedIOOperations().changedUpdateFolder);  // a move out of it
  ASSERT_TRUE(
      OrvFileHelper::RecordIOOperation(P("Billiards/UpdatesX"), P("Billiards/UpdatesX"), OrvIOOperations::REMOVE));
  // UpdatesX shares its first letters with Updates but is a sibling, so paths must be compared by
  // whole components. The false after two true results also shows that each call reports afresh.
  EXPECT_FALSE(OrvStartupRepair::CheckUnfinishedIOOperations().changedUpdateFolder);
}

}  // namespace
