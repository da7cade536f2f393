/*
 * Runs ExtractZipPackage on archives built in memory and compares the result with what is left on
 * disk. Extract stores the bytes as package.zip in a temp folder, unpacks them into the "out"
 * folder beside it and hands back the failure text, empty on success. Listing then shows what was
 * really written, so the failure tests can check the folder as well as the message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "test_support.h"
#include "test_zip.h"
#include "update/ZipPackageExtractor.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Every file and folder below root, relative, folders with a trailing "/".
std::vector<std::string> Listing(const fs::path& root) {
  // A root that doesn't exist gives an empty list, the same as an empty folder. The sort is needed
  // because directory iteration has no fixed order.
  std::vector<std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    if (e.is_directory()) rel += "/";
    out.push_back(rel);
  }
  std::sort(out.begin(), out.end());
  return out;
}

class ZipPackageTest : public ::testing::Test {
 protected:
  TempDir dir{"orv-zip"};
  fs::path folder = dir / "out";
  std::optional<std::string> Extract(const std::string& zipBytes) {
    WriteFile(dir / "package.zip", zipBytes);
    // Made anew on each call, since the looping tests delete the folder between cases.
    fs::create_directories(folder);
    return ExtractZipPackage((dir / "package.zip").string(), folder.string());
  }
};

TEST_F(ZipPackageTest, FilesLandBelowTheFolderWithTheirFoldersAndUtf8NamesAndReplaceOldOnes) {
  // The old text is longer than "sea", so overwriting without truncating would leave a tail and
  // fail the comparison below.
  WriteFile(folder / "c.txt", "an older and longer c");
  auto failure = Extract(MakeZip({{"a/"}, {"a/b.txt", "bee"}, {"c.txt", "sea"}, {"ü/ñ.txt", "utf"}, {"e/"}}));
  ASSERT_FALSE(failure) << *failure;
  EXPECT_THAT(Listing(folder), ::testing::ElementsAre("a/", "a/b.txt", "c.txt", "e/", "ü/", "ü/ñ.txt"));
  EXPECT_EQ(ReadFile(folder / "a/b.txt"), "bee");
  EXPECT_EQ(ReadFile(folder / "c.txt"), "sea");
  EXPECT_EQ(ReadFile(folder / "ü/ñ.txt"), "utf");
}

TEST_F(ZipPackageTest, APackageWithAnEntryThatLeavesTheFolderOrIsALinkIsRefusedBeforeAnythingIsWritten) {
  const struct {
    ZipEntry bad;
    const char* why;
  } cases[] = {
      {{"../up.txt", "x"}, "entry \"../up.txt\" refused: the path has a \"..\" part"},
      {{"a/../../up.txt", "x"}, "the path has a \"..\" part"},
      {{"/abs.txt", "x"}, "the path is absolute"},
      {{"a\\b.txt", "x"}, "the path holds a backslash"},
      {{"C:/drive.txt", "x"}, "the path starts with a drive"},
      {{"link", "", "/etc/passwd"}, "entry \"link\" refused: it is a link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bad.name);
    fs::remove_all(folder);
    // The good entry comes first, so an extractor that checks each entry only as it reaches it
    // would already have written good.txt.
    auto failure = Extract(MakeZip({{"good.txt", "fine"}, c.bad}));
    ASSERT_TRUE(failure);
    EXPECT_THAT(*failure, ::testing::HasSubstr(c.why));
    EXPECT_TRUE(Listing(folder).empty()) << "not even the good entry";
    EXPECT_FALSE(fs::exists(dir / "up.txt"));
  }
}

TEST_F(ZipPackageTest, DamagedArchivesAreErrorsNotCrashes) {
  // Random bytes barely compress, so a.txt fills nearly the whole archive and an offset at a third
  // of its size falls inside a's data. The fixed seed gives the same bytes on every run.
  std::string noise(50000, '\0');
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  const std::string good = MakeZip({{"a.txt", noise}, {"b.txt", "b"}});
  std::string truncated = good.substr(0, good.size() / 2);
  std::string flipped = good;
  flipped[good.size() / 3] ^= 0x55;  // inside a's data
  int i = 0;
  for (const auto& bytes : {std::string("not a zip at all"), truncated, flipped, std::string()}) {
    SCOPED_TRACE(i++);
    fs::remove_all(folder);
    auto failure = Extract(bytes);
    EXPECT_TRUE(failure);
    EXPECT_FALSE(fs::exists(folder / "b.txt.orvextract"));
  }
}

}  // namespace
}  // namespace orv::test
