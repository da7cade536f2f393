/*
 * Checks which relative paths count as staying inside a folder, and that each refusal gives its
 * exact reason.
 */
#include "base/ContainedPath.h"

#include <gtest/gtest.h>

namespace {

TEST(ContainedPathTest, PathsThatStayInsideAreTakenAndEveryWayOutIsRefused) {
  // Dots are harmless inside a longer name: only a part that is exactly ".." climbs.
  for (std::string_view ok : {"a.bundle", "a/b/c.bundle", "./a", "a..b/c", "..a", "a/b..", "ü/ñ.txt"}) {
    EXPECT_TRUE(IsContainedPath(ok)) << ok;
  }
  // "a/.." is refused although it leads only back to the starting folder, because a ".." part is
  // not weighed against the parts before it.
  const struct {
    std::string_view path;
    const char* why;
  } refused[] = {
      {"", "the path is empty"},
      {"/etc/passwd", "the path is absolute"},
      {"..", "the path has a \"..\" part"},
      {"../x", "the path has a \"..\" part"},
      {"a/../../x", "the path has a \"..\" part"},
      {"a/..", "the path has a \"..\" part"},
      {"a\\..\\x", "the path holds a backslash"},
      {"C:/Windows/x", "the path starts with a drive"},
      {"c:x", "the path starts with a drive"},
      {std::string_view("a\0b", 3), "the path holds a NUL byte"},
  };
  for (const auto& c : refused) {
    auto why = WhyPathEscapes(c.path);
    ASSERT_TRUE(why.has_value()) << c.path;
    EXPECT_EQ(*why, c.why) << c.path;
  }
}

}  // namespace
