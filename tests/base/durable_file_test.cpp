/*
 * Checks a file write that goes through a temporary file and then replaces the target, looking at
 * the content, at what kind of thing sits at the target afterwards, and at whether extra files
 * remain. The write returns an error code, so a false value means success. Links are followed to
 * the file they lead to, and a target that is something other than a regular file is refused.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <vector>

#include "base/DurableFile.h"
#include "test_support.h"

namespace {

using orv::test::TempDir;

TEST(DurableFileTest, ReplacesContentAndLeavesNoTemporaryFile) {
  TempDir dir;
  const auto target = (dir / "journal.txt").string();
  ASSERT_FALSE(orv::WriteFileDurably(target, "old"));
  ASSERT_FALSE(orv::WriteFileDurably(target, "new content"));
  EXPECT_EQ(orv::test::ReadFile(target), "new content");
  // One entry means that only the journal itself is in the folder after two writes.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(DurableFileTest, FailureKeepsTheOldFile) {
  TempDir dir;
  const auto target = (dir / "sub/file.txt").string();
  // The missing parent folder is reported as an error and is not created.
  EXPECT_TRUE(orv::WriteFileDurably(target, "x"));  // no such folder
  EXPECT_FALSE(std::filesystem::exists(target));
}

namespace fs = std::filesystem;

// What sits at the target is never replaced unless it is a regular file: a
// durable write once renamed a PNG over /dev/full.
TEST(DurableFileTest, ATargetThatIsNoRegularFileIsRefusedAndKeptAsItIs) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  // Opening a pipe for writing normally waits for a reader, so a write that opened this target
  // could hang the test.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  struct Case {
    std::string name;
    fs::file_type type;
  };
  // The device joins the list only if mknod succeeds, so without the needed rights the test still
  // covers the other two. The entry count at the end follows the length of this list.
  std::vector<Case> cases = {{"folder", fs::file_type::directory}, {"pipe", fs::file_type::fifo}};
  // A device node like /dev/full (char 1,7), made in the temp folder; needs root.
  if (::mknod((dir / "full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)) == 0)
    cases.push_back({"full", fs::file_type::character});
  for (const Case& c : cases) {
    const std::string target = (dir / c.name).string();
    const std::error_code ec = orv::WriteFileDurably(target, "png bytes");
    EXPECT_EQ(ec, orv::DurableWriteError::NotARegularFile) << c.name;
    EXPECT_EQ(ec.message(), "the target exists and is not a regular file");
    // symlink_status looks at the entry itself, so a link put in the target's place would show up
    // as well.
    EXPECT_EQ(fs::symlink_status(target).type(), c.type) << c.name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), static_cast<std::ptrdiff_t>(cases.size()))
      << "no temporary file is left";
}

TEST(DurableFileTest, ALinkIsWrittenThroughAndKept) {
  TempDir dir;
  fs::create_directory(dir / "real");
  orv::test::WriteFile(dir / "real/file.txt", "old");
  // The text of a relative link counts from the link's own folder, so resolving it against the
  // working directory would miss the file.
  fs::create_symlink("real/file.txt", dir / "link");  // relative, as links usually are
  fs::create_symlink(dir / "link", dir / "link-to-link");
  ASSERT_FALSE(orv::WriteFileDurably((dir / "link").string(), "through"));
  // Renaming the new file over the link's own path would have turned the link into a regular file
  // and left the old content behind it.
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(orv::test::ReadFile(dir / "real/file.txt"), "through");
  ASSERT_FALSE(orv::WriteFileDurably((dir / "link-to-link").string(), "twice"));
  EXPECT_TRUE(fs::is_symlink(dir / "link-to-link"));
  EXPECT_EQ(orv::test::ReadFile(dir / "real/file.txt"), "twice");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), {}), 1) << "the temporary file went beside the target";
}

TEST(DurableFileTest, ALinkToNothingOrToAFolderIsRefused) {
  TempDir dir;
  fs::create_symlink(dir / "nothing", dir / "dangling");
  fs::create_directory(dir / "folder");
  fs::create_directory_symlink(dir / "folder", dir / "to-folder");
  EXPECT_EQ(orv::WriteFileDurably((dir / "dangling").string(), "x"), orv::DurableWriteError::LinkToNothing);
  // Writing through the dangling link would have created this file; the refusal leaves the missing
  // target missing.
  EXPECT_FALSE(fs::exists(dir / "nothing"));
  EXPECT_EQ(orv::WriteFileDurably((dir / "to-folder").string(), "x"), orv::DurableWriteError::NotARegularFile);
  EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
  EXPECT_TRUE(fs::is_symlink(dir / "to-folder"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

}  // namespace
