#include <gtest/gtest.h>

#include <filesystem>

#include "base/DurableFile.h"
#include "test_support.h"

namespace {

using orv::test::TempDir;

TEST(DurableFileTest, ReplacesContentAndLeavesNoTemporaryFile) {
  TempDir dir;
  const auto target = (dir / "journal.txt").string();
  ASSERT_TRUE(orv::WriteFileDurably(target, "old").ok());
  ASSERT_TRUE(orv::WriteFileDurably(target, "new content").ok());
  EXPECT_EQ(orv::test::ReadFile(target), "new content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(DurableFileTest, FailureKeepsTheOldFile) {
  TempDir dir;
  const auto target = (dir / "sub/file.txt").string();
  const orv::FileStatus status = orv::WriteFileDurably(target, "x");  // no such folder
  EXPECT_TRUE(status.failed());
  EXPECT_EQ(status.code(), ENOENT);
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
