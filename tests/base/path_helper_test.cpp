/*
 * Checks how path parts are joined, how backslashes become slashes, and how folders are created on
 * disk. Joining works on text alone and does not look at the disk. The folder functions return
 * false on failure, and the last test reads the log for the function name and the path passed in.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/OrvPathHelper.h"
#include "test_support.h"

namespace {

using orv::test::LogCapture;
using orv::test::TempDir;
using Parts = std::vector<std::optional<std::string>>;

struct CombineCase {
  std::string a, b, expected;
};

TEST(OrvPathHelperTest, Combine) {
  // A slash is added unless the first part ends in a separator, so a leading slash in the second
  // part is doubled. When the first part ends in a backslash, the one inside "c\d" is converted
  // too.
  const CombineCase cases[] = {
      {"", "b", "b"},      {"a", "", "a"},           {"a/", "b", "a/b"},      {"a", "b", "a/b"},
      {"a", "/b", "a//b"}, {"a\\", "c\\d", "a/c/d"}, {"x\\y", "z", "x\\y/z"},  // only a trailing backslash converts
  };
  for (const auto& c : cases) EXPECT_EQ(OrvPathHelper::Combine(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

TEST(OrvPathHelperTest, Combines) {
  struct Case {
    Parts parts;
    std::string expected;
  };
  // An empty part in the middle vanishes, while an empty or null one at the end leaves a trailing
  // slash. Backslashes are converted wherever they stand, unlike in Combine.
  const Case cases[] = {
      {{}, ""},
      {{"a", "b", "c"}, "a/b/c"},
      {{"a", "", "b"}, "a/b"},
      {{"a", ""}, "a/"},
      {{"a", std::nullopt}, "a/"},
      {{"a/", "b/"}, "a/b/"},
      {{"a\\", "b"}, "a/b"},
      {{"x\\y/", "z\\", "w"}, "x/y/z/w"},
  };
  for (const auto& c : cases) EXPECT_EQ(OrvPathHelper::Combines(c.parts), c.expected);
}

TEST(OrvPathHelperTest, ReplaceSeparator) {
  // A missing path stays missing instead of becoming an empty string.
  EXPECT_EQ(OrvPathHelper::ReplaceSeparator(std::optional<std::string>()), std::nullopt);
  EXPECT_EQ(OrvPathHelper::ReplaceSeparator(std::string_view("a\\b\\c")), "a/b/c");
}

TEST(OrvPathHelperTest, EnsureDirectoryCreatesParentsAndKeepsExisting) {
  TempDir dir;
  const auto deep = (dir / "x/y/z").string();
  EXPECT_TRUE(OrvPathHelper::EnsureDirectory(deep));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  orv::test::WriteFile(dir / "x/y/z/keep.txt", "k");
  // A folder that exists already counts as success, and its content is left alone.
  EXPECT_TRUE(OrvPathHelper::EnsureDirectory(deep));
  EXPECT_TRUE(std::filesystem::exists(dir / "x/y/z/keep.txt"));
  EXPECT_FALSE(OrvPathHelper::EnsureDirectory(""));
}

TEST(OrvPathHelperTest, EnsureParentDirectory) {
  TempDir dir;
  // The last part is taken as a file name, so the folders end at p/q.
  EXPECT_TRUE(OrvPathHelper::EnsureParentDirectory((dir / "p/q/file.txt").string()));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "p/q"));
  EXPECT_FALSE(OrvPathHelper::EnsureParentDirectory(""));
}

TEST(OrvPathHelperTest, FailuresAreLoggedWithTheirArguments) {
  TempDir dir;
  LogCapture log;
  EXPECT_FALSE(OrvPathHelper::EnsureParentDirectory("file.txt"));
  ASSERT_EQ(log.Errors().size(), 1u);
  // rfind from position 0 tests for a prefix, leaving the error text after it open because it may
  // differ between systems.
  EXPECT_EQ(log.Errors()[0].rfind("[OrvPathHelper]:EnsureParentDirectory path[file.txt] error[", 0), 0u);

  // A regular file stands where a folder is needed, so creation fails whatever rights the test
  // runs with.
  orv::test::WriteFile(dir / "blocker", "");
  const auto under_file = (dir / "blocker/sub").string();
  EXPECT_FALSE(OrvPathHelper::EnsureDirectory(under_file));
  EXPECT_TRUE(log.HasSubstring("[OrvPathHelper]:EnsureDirectory dirPath[" + under_file + "] error["));
}

}  // namespace
