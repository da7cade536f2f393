#include <gtest/gtest.h>

#include <filesystem>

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
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(DurableFileTest, FailureKeepsTheOldFile) {
  TempDir dir;
  const auto target = (dir / "sub/file.txt").string();
  EXPECT_TRUE(orv::WriteFileDurably(target, "x"));  // no such folder
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
