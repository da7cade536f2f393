/*
 * Reads files through ReadWholeFile and checks both outcomes: a good read leaves exactly the bytes
 * of the file in a string or byte vector, and a failed one gives a FileStatus with call, path and
 * errno code and an emptied buffer. The files are made in a TempDir, apart from one under /proc.
 * The last test builds FileStatus values without reading anything, to fix how text(), reason() and
 * code() relate for success, a made-up message and an errno.
 */
#include "engine/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <type_traits>
#include <vector>

#include "test_support.h"

namespace {

using engine::FileStatus;
using engine::ReadWholeFile;

// A status must be read with ok() or failed(): std::error_code, which it
// replaced, converts to true on failure.
static_assert(!std::is_constructible_v<bool, FileStatus>);

TEST(WholeFileTest, ReadsEveryByteOfAFileIntoEitherBuffer) {
  orv::test::TempDir dir;
  std::string content(200 * 1024 + 7, '\0');
  // 251 is prime, so the values repeat every 251 bytes (0, 131, 11, ...) and do not line up with
  // power-of-two blocks: a lost or doubled block changes the content.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 131 % 251);
  orv::test::WriteFile(dir / "blob.bin", content);
  orv::test::WriteFile(dir / "empty", "");

  // Filled beforehand to show that reading replaces the content instead of appending.
  std::string text = "left over";
  ASSERT_TRUE(ReadWholeFile((dir / "blob.bin").string(), text).ok());
  EXPECT_EQ(text, content);
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile((dir / "blob.bin").string(), bytes).ok());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
  // text still holds the large file here, so an empty file has to clear it.
  ASSERT_TRUE(ReadWholeFile((dir / "empty").string(), text).ok());
  EXPECT_EQ(text, "");
  // Exactly at the limit is allowed.
  ASSERT_TRUE(ReadWholeFile((dir / "blob.bin").string(), text, content.size()).ok());
}

TEST(WholeFileTest, FailuresNameTheCallAndPathAndLeaveNothingBehind) {
  orv::test::TempDir dir;
  orv::test::WriteFile(dir / "big", std::string(4096, 'x'));
  orv::test::WriteFile(dir / "locked", "secret");
  ::chmod((dir / "locked").c_str(), 0);
  const bool root = ::geteuid() == 0;  // root reads a mode-0 file anyway

  struct Case {
    std::string path;
    std::size_t limit;
    int code;
    std::string call;
  };
  // A folder can be opened for reading, so its error comes from the read. The limit of 4095 is one
  // byte short of the file.
  std::vector<Case> cases = {
      {(dir / "missing").string(), engine::kWholeFileLimit, ENOENT, "open"},
      {dir.str(), engine::kWholeFileLimit, EISDIR, "read"},
      {(dir / "big").string(), 4095, EFBIG, "read"},
      // Sized 0 by stat but not empty: the bound holds while reading, too.
      {"/proc/self/maps", 16, EFBIG, "read"},
  };
  if (!root) cases.push_back({(dir / "locked").string(), engine::kWholeFileLimit, EACCES, "open"});
  for (const Case& c : cases) {
    std::string bytes = "left over";
    const FileStatus status = ReadWholeFile(c.path, bytes, c.limit);
    ASSERT_TRUE(status.failed()) << c.path;
    EXPECT_EQ(status.code(), c.code) << c.path;
    EXPECT_EQ(status.text().rfind(c.call + " '" + c.path + "': ", 0), 0u) << status.text();
    EXPECT_EQ(status.text(), c.call + " '" + c.path + "': " + status.reason());
    EXPECT_TRUE(bytes.empty()) << c.path;
  }
}

TEST(WholeFileTest, StatusTextsOfEachKind) {
  const FileStatus ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_FALSE(ok.failed());
  EXPECT_EQ(ok.text(), "");
  EXPECT_EQ(ok.reason(), "");
  EXPECT_EQ(ok.code(), 0);

  const FileStatus made = FileStatus::Failed("'x' is not a file, folder or link");
  EXPECT_TRUE(made.failed());
  EXPECT_EQ(made.text(), "'x' is not a file, folder or link");
  EXPECT_EQ(made.reason(), made.text());

  // FromErrno takes the code from errno, so nothing may run between these two lines that could
  // change it.
  errno = ENOSPC;
  const FileStatus fromErrno = FileStatus::FromErrno("write", "/data/a.tmp");
  EXPECT_EQ(fromErrno.text(), "write '/data/a.tmp': No space left on device");
  EXPECT_EQ(fromErrno.reason(), "No space left on device");
  EXPECT_EQ(fromErrno.code(), ENOSPC);
}

}  // namespace
