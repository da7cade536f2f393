// A full disk and a read-only folder, made for real: a small tmpfs and a
// read-only bind mount inside a mount namespace of the test's own, or, where
// mounts are not allowed, a file-size limit and permission bits.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "journal/OrvFileHelper.h"
#include "journal/OrvJournalledIO.h"
#include "journal/OrvStartupRepair.h"
#include "journal_test_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::test::journal;
using orv::test::LogCapture;
using orv::test::TempDir;

// Limits the size of any file this process writes, for its lifetime.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    rlimit limit{bytes, previous_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  sighandler_t previousHandler_;
};

class StorageLimitsTest : public ::testing::Test {
 protected:
  TempDir dir{"orv-limits"};
  const fs::path data = dir / "data";
  ScopedAppLayout layout{data.string()};
  const std::string updates = OrvStartupRepair::UpdateDataPath();
  const std::string temporary = (data / "OrvGame/UpdatesTemporary").string();
};

TEST_F(StorageLimitsTest, AFullDiskDuringTheCopyIsFinishedOnceThereIsRoom) {
  TreeSnapshot source = MakeTree(30, 1);
  source["big.ab"] = "F:" + std::string(700 * 1024, 'b');
  WriteTree(temporary, source);
  fs::create_directories(updates);

  std::string why;
  std::optional<ScopedMount> disk;
  std::optional<ScopedFileSizeLimit> limit;
  if (EnterPrivateMountNamespace(why)) {
    disk.emplace(ScopedMount::Tmpfs(updates, 256 * 1024));
    if (!disk->ok()) disk.reset();
  }
  if (!disk) limit.emplace(256 * 1024);  // no mounts here: a file-size limit stands in for the full disk
  {
    LogCapture log;
    EXPECT_FALSE(OrvJournalledIO::Move(temporary, updates));
    const bool full = log.HasSubstring("No space left on device") || log.HasSubstring("File too large");
    EXPECT_TRUE(full) << (log.Errors().empty() ? "no error line" : log.Errors()[0]);
  }
  EXPECT_EQ(Snapshot(temporary), source);       // the source is untouched
  EXPECT_NE(JournalText(data), kEmptyJournal);  // and the record is kept

  if (disk) {
    ASSERT_TRUE(disk->Resize(16 * 1024 * 1024));
  }
  limit.reset();
  OrvStartupRepair::Run({});
  EXPECT_EQ(Snapshot(updates), source);
  EXPECT_TRUE(Snapshot(temporary).empty());
  EXPECT_EQ(JournalText(data), kEmptyJournal);
}

TEST_F(StorageLimitsTest, AFullDiskUnderTheJournalStopsTheOperationAndKeepsTheJournal) {
  std::string why;
  if (!EnterPrivateMountNamespace(why)) GTEST_SKIP() << "needs a small tmpfs for the data folder: " << why;
  fs::create_directories(data);
  ScopedMount disk = ScopedMount::Tmpfs(data.string(), 64 * 1024);
  if (!disk.ok()) GTEST_SKIP() << "needs a small tmpfs for the data folder: " << disk.error();
  WriteTree(temporary, {{"a.ab", "F:a"}});
  const std::string other = (data / "x").string();
  ASSERT_TRUE(OrvFileHelper::RecordIOOperation(other, other, OrvIOOperations::NONE));
  const std::string journal = *JournalText(data);
  // Fill the disk to the last block.
  {
    std::FILE* filler = std::fopen((data / "filler").c_str(), "wb");
    ASSERT_TRUE(filler);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
  }
  LogCapture log;
  EXPECT_FALSE(OrvJournalledIO::Move(temporary, updates));
  EXPECT_TRUE(log.HasSubstring("RecordIOOperation srcDir[" + temporary + "]"));
  EXPECT_TRUE(log.HasSubstring("No space left on device"));
  EXPECT_EQ(JournalText(data), journal);
  EXPECT_FALSE(fs::exists(updates));  // not attempted without its record
  for (const auto& e : fs::directory_iterator(data))
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos);
}

// Makes a folder tree one that nothing may be written to, for its lifetime: a
// read-only bind mount, or the write bits of every folder where permission
// bits bind (not for root). skip() says why neither works here.
class ReadOnlyTree {
 public:
  explicit ReadOnlyTree(const std::string& folder) : folder_(folder) {
    std::string why;
    if (EnterPrivateMountNamespace(why)) {
      mount_.emplace(ScopedMount::ReadOnlyBind(folder));
      if (!mount_->ok()) skip_ = mount_->error();
    } else if (::geteuid() == 0) {
      skip_ = "running as root, where permission bits do not stop writes, and no read-only mount: " + why;
    } else {
      SetWritable(false);
      chmodded_ = true;
    }
  }
  ~ReadOnlyTree() { Release(); }
  ReadOnlyTree(const ReadOnlyTree&) = delete;
  ReadOnlyTree& operator=(const ReadOnlyTree&) = delete;

  const std::string& skip() const { return skip_; }
  void Release() {
    mount_.reset();
    if (chmodded_) SetWritable(true);
    chmodded_ = false;
  }

 private:
  void SetWritable(bool writable) {
    const auto options = writable ? fs::perm_options::add : fs::perm_options::remove;
    fs::permissions(folder_, fs::perms::owner_write, options);
    for (const auto& e : fs::recursive_directory_iterator(folder_))
      if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_write, options);
  }
  std::string folder_;
  std::optional<ScopedMount> mount_;
  bool chmodded_ = false;
  std::string skip_;
};

TEST_F(StorageLimitsTest, AReadOnlyTargetKeepsItsFilesAndItsRecord) {
  const TreeSnapshot files = MakeTree(10, 3);
  WriteTree(updates, files);
  ReadOnlyTree readOnly(updates);
  if (!readOnly.skip().empty()) GTEST_SKIP() << readOnly.skip();
  {
    LogCapture log;
    EXPECT_FALSE(OrvJournalledIO::Clean(updates));
    EXPECT_TRUE(log.HasSubstring("CleanDirectory dir[" + updates + "] error["));
  }
  EXPECT_TRUE(Snapshot(updates) == files) << "files were lost";
  EXPECT_NE(JournalText(data), kEmptyJournal);
  // Writable again: the next start finishes the clean.
  readOnly.Release();
  OrvStartupRepair::Run({});
  EXPECT_TRUE(Snapshot(updates).empty());
  EXPECT_EQ(JournalText(data), kEmptyJournal);
}

TEST_F(StorageLimitsTest, AReadOnlyJournalFolderStopsTheOperationButNotTheStart) {
  WriteTree(temporary, {{"a.ab", "F:a"}});
  TreeSnapshot obsolete{{"Version.txt", "F:1"}};
  WriteTree((data / "Updates/OrvGame").string(), obsolete);
  ReadOnlyTree readOnly(data.string());
  if (!readOnly.skip().empty()) GTEST_SKIP() << readOnly.skip();
  LogCapture log;
  EXPECT_FALSE(OrvJournalledIO::Move(temporary, updates));
  EXPECT_NO_THROW(OrvStartupRepair::Run(FileVersionHooks(updates, "1.0")));
  EXPECT_TRUE(log.HasSubstring("RecordIOOperation"));
  EXPECT_EQ(Snapshot(data / "Updates/OrvGame"), obsolete);  // no deletion without its record
  EXPECT_EQ(Snapshot(temporary).size(), 1u);
}

}  // namespace
