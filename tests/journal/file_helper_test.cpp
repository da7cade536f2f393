/*
 * Tests folder cleaning, copying and moving on real temporary folders. A typical test lets
 * WriteTree lay out a tree from a map of short values, runs one operation and compares what
 * Snapshot reads back. In those maps "D" is a folder, "F:" is followed by file content and "L:" by
 * a link target. The fixture makes its temporary folder the app's data folder, because operations
 * on paths outside the app's folders are refused. A LogCapture has to exist before the call whose
 * log lines are checked.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "journal/FileTree.h"
#include "journal/OrvFileHelper.h"
#include "journal_test_support.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::test::journal;
using engine::LogLevel;
using orv::test::LogCapture;
using orv::test::TempDir;

class OrvFileHelperTest : public ::testing::Test {
 protected:
  std::string P(std::string_view rel) const { return (dir / rel).string(); }
  // Must be declared before layout, whose initialiser reads it. Destruction runs backwards, so the
  // old layout is restored before this folder object goes away.
  TempDir dir{"orv-filehelper"};
  ScopedAppLayout layout{dir.str()};
};

TEST_F(OrvFileHelperTest, CleanDirectoryEmptiesTheFolderAndKeepsIt) {
  WriteTree(P("t"), {{"a.txt", "F:1"}, {"sub/deep/b.txt", "F:2"}, {"empty", "D"}});
  EXPECT_TRUE(OrvFileHelper::CleanDirectory(P("t")));
  EXPECT_TRUE(fs::is_directory(P("t")));
  // An empty snapshot differs from that of a missing folder, which Snapshot reports as kMissing.
  EXPECT_TRUE(Snapshot(P("t")).empty());
}

TEST_F(OrvFileHelperTest, CleanDirectoryOfWhatIsNoFolderIsTrueAndTouchesNothing) {
  LogCapture log;
  // A missing path, an empty path and a plain file leave nothing to clean, which counts as success
  // and not as an error.
  EXPECT_TRUE(OrvFileHelper::CleanDirectory(P("missing")));
  EXPECT_FALSE(fs::exists(P("missing")));
  EXPECT_TRUE(OrvFileHelper::CleanDirectory(""));
  orv::test::WriteFile(P("file"), "x");
  EXPECT_TRUE(OrvFileHelper::CleanDirectory(P("file")));
  EXPECT_EQ(orv::test::ReadFile(P("file")), "x");
  EXPECT_TRUE(log.Errors().empty());
}

TEST_F(OrvFileHelperTest, CleanDirectoryRemovesLinksWithoutFollowingThem) {
  WriteTree(P("outside"), {{"keep.txt", "F:keep"}, {"sub/keep2.txt", "F:keep"}});
  const auto outside = Snapshot(P("outside"));
  // The links lead to a folder outside t, to a file there, to a folder above t and to nothing.
  // sub/up starts from t/sub, so ../.. is the data folder, and following it would delete far more
  // than t.
  WriteTree(P("t"), {{"to_folder", "L:" + P("outside")},
                     {"to_file", "L:" + P("outside/keep.txt")},
                     {"sub/up", "L:../.."},
                     {"dangling", "L:/nowhere/at/all"}});
  EXPECT_TRUE(OrvFileHelper::CleanDirectory(P("t")));
  EXPECT_TRUE(Snapshot(P("t")).empty());
  EXPECT_EQ(Snapshot(P("outside")), outside);
}

TEST_F(OrvFileHelperTest, CleanDirectoryFailureIsLoggedAndKeepsWhatWasNotReached) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores permission bits; the read-only mount case covers this";
  WriteTree(P("t"), {{"locked/inner.txt", "F:1"}, {"z.txt", "F:2"}});
  // Without write permission the entries of locked can still be listed, but unlinking inner.txt
  // fails. That stops the clean part of the way through.
  fs::permissions(P("t/locked"), fs::perms::owner_read | fs::perms::owner_exec);
  LogCapture log;
  EXPECT_FALSE(OrvFileHelper::CleanDirectory(P("t")));
  ASSERT_EQ(log.Errors().size(), 1u);
  // rfind(text, 0) == 0 tests for a prefix; the rest of the line is left open.
  EXPECT_EQ(log.Errors()[0].rfind("[OrvFileHelper]:CleanDirectory dir[" + P("t") + "] error[unlink '", 0), 0u)
      << log.Errors()[0];
  EXPECT_TRUE(fs::exists(P("t/z.txt")));  // sub-folders go first
}

TEST_F(OrvFileHelperTest, CopyDirectoryCopiesTheTreeOverTheTarget) {
  // Both trees use the names bundle_0 to bundle_9 with different content, so those files must be
  // overwritten. top_2.json exists in the target alone and must survive.
  const TreeSnapshot source = MakeTree(30, 1), target = MakeTree(10, 2);
  WriteTree(P("src"), source);
  WriteTree(P("dst"), target);
  EXPECT_TRUE(OrvFileHelper::CopyDirectory(P("src"), P("dst")));
  EXPECT_EQ(Snapshot(P("dst")), Merged(target, source));
  EXPECT_EQ(Snapshot(P("src")), source);
}

TEST_F(OrvFileHelperTest, CopyDirectoryCreatesMissingTargetFolders) {
  WriteTree(P("src"), {{"a.txt", "F:a"}, {"empty", "D"}});
  EXPECT_TRUE(OrvFileHelper::CopyDirectory(P("src"), P("new/deep/../deep/dst")));
  EXPECT_EQ(Snapshot(P("new/deep/dst")), Snapshot(P("src")));
}

// Every operation acts inside the app's folders only: a relative path, or one
// that leads out (through ".." or a link), is refused and nothing is touched.
TEST_F(OrvFileHelperTest, PathsOutsideTheAppsFoldersAreRefused) {
  TempDir outside{"orv-outside"};
  WriteTree(outside.path(), {{"keep.txt", "F:1"}, {"sub/deep.txt", "F:2"}});
  WriteTree(P("src"), {{"a.txt", "F:a"}});
  fs::create_directory_symlink(outside.path(), P("out-link"));
  const std::string out = outside.str();
  const fs::path cwd = fs::current_path();
  // With the data folder as working directory, the relative path src names a real folder inside
  // the app's folders. It must still be refused for being relative, not for being missing.
  fs::current_path(dir.path());
  struct Case {
    const char* name;
    std::function<bool()> run;
    std::string error;
  };
  const std::string src = P("src");
  std::string up = P("src/..");  // the root, reached from inside the data folder
  // Adds one /.. for each component of the data folder's path. For a folder /tmp/x, up becomes
  // /tmp/x/src/../../.., which is the root, so up + out reaches the outside folder by way of the
  // data folder.
  for (const auto& part : dir.path().relative_path()) up += part.empty() ? "" : "/..";
  // Each case pairs a call with its full error line. The refused move is logged under
  // CopyDirectory, since moving begins with a copy, and op[2] is the number of REMOVE. Journal
  // refusals name the complete journal path, folder plus file name.
  const std::vector<Case> cases = {
      {"clean a relative path", [] { return OrvFileHelper::CleanDirectory("src"); },
       "CleanDirectory dir[src] error[not an absolute path]"},
      {"clean \".\"", [] { return OrvFileHelper::CleanDirectory("."); },
       "CleanDirectory dir[.] error[not an absolute path]"},
      {"clean outside", [&] { return OrvFileHelper::CleanDirectory(out); },
       "CleanDirectory dir[" + out + "] error[outside the app's folders (it resolves to " + out + ")]"},
      {"clean through ..", [&] { return OrvFileHelper::CleanDirectory(up + out); },
       "CleanDirectory dir[" + up + out + "] error[outside the app's folders (it resolves to " + out + ")]"},
      {"clean through a link", [&] { return OrvFileHelper::CleanDirectory(P("out-link/sub")); },
       "CleanDirectory dir[" + P("out-link/sub") + "] error[outside the app's folders (it resolves to " + out +
           "/sub)]"},
      {"copy out", [&] { return OrvFileHelper::CopyDirectory(src, out + "/new"); },
       "CopyDirectory srcDir[" + src + "] to targetDir[" + out + "/new] error[targetDir " + out +
           "/new: outside the app's folders (it resolves to " + out + "/new)]"},
      {"copy in from outside", [&] { return OrvFileHelper::CopyDirectory(out, P("copy")); },
       "CopyDirectory srcDir[" + out + "] to targetDir[" + P("copy") + "] error[srcDir " + out +
           ": outside the app's folders (it resolves to " + out + ")]"},
      {"move from a relative path", [&] { return OrvFileHelper::MoveDirectory("src", P("moved")); },
       "CopyDirectory srcDir[src] to targetDir[" + P("moved") + "] error[srcDir src: not an absolute path]"},
      {"record a folder outside", [&] { return OrvFileHelper::RecordIOOperation(out, out, OrvIOOperations::REMOVE); },
       "RecordIOOperation srcDir[" + out + "] targetDir[" + out + "] op[2] error[srcDir " + out +
           ": outside the app's folders (it resolves to " + out + ")]"},
      {"record a journal outside",
       [&] { return OrvFileHelper::RecordIOOperation(src, src, OrvIOOperations::REMOVE, out); },
       "RecordIOOperation srcDir[" + src + "] targetDir[" + src + "] op[2] error[journal " + out +
           "/OrvIORecord.txt: outside the app's folders (it resolves to " + out + "/OrvIORecord.txt)]"},
      {"record a journal named out",
       [&] {
         // The file name is joined to the default journal folder, so it can lead out as well. A ..
         // at the root stays at the root, so three of them are enough for a data folder up to
         // three levels deep.
         return OrvFileHelper::RecordIOOperation(src, src, OrvIOOperations::REMOVE, std::nullopt,
                                                 "../../.." + out + "/j.txt");
       },
       "RecordIOOperation srcDir[" + src + "] targetDir[" + src + "] op[2] error[journal " + dir.str() + "/../../.." +
           out + "/j.txt: outside the app's folders (it resolves to " + out + "/j.txt)]"},
      {"remove from a journal outside", [&] { return OrvFileHelper::RemoveIOOperationRecord(src, out); },
       "RemoveIOOperationRecord targetDir[" + src + "] error[journal " + out +
           "/OrvIORecord.txt: outside the app's folders (it resolves to " + out + "/OrvIORecord.txt)]"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_FALSE(c.run()) << c.name;
    // Comparing the whole list also proves that a refusal logs exactly one error; the fresh
    // LogCapture keeps the cases apart.
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"[OrvFileHelper]:" + c.error}) << c.name;
  }
  LogCapture log;
  // A refused read returns an empty optional instead of throwing.
  EXPECT_FALSE(OrvFileHelper::ReadIOOperationRecord(out));
  EXPECT_TRUE(log.HasSubstring("ReadIOOperationRecord path[" + out + "/OrvIORecord.txt] error[journal "));
  // Later tests must not run from this test's folder. The checks above are non-fatal, so this line
  // is reached after a failed case too.
  fs::current_path(cwd);

  EXPECT_EQ(Snapshot(outside.path()), (TreeSnapshot{{"keep.txt", "F:1"}, {"sub", "D"}, {"sub/deep.txt", "F:2"}}));
  EXPECT_EQ(Snapshot(P("src")), (TreeSnapshot{{"a.txt", "F:a"}}));
  EXPECT_FALSE(fs::exists(P("copy")));
  EXPECT_FALSE(fs::exists(P("OrvIORecord.txt")));
}

TEST_F(OrvFileHelperTest, TheAppsFoldersThemselvesAndLinksLeadingIntoThemAreAllowed) {
  TempDir cache{"orv-cache"};
  // The cache folder counts as one of the app's folders, so this layout gives the operations two
  // allowed roots. It nests over the fixture's layout and puts that back at the end of the test.
  ScopedAppLayout withCache{dir.str(), "OrvGame", cache.str()};
  WriteTree(P("src"), {{"a.txt", "F:a"}});
  fs::create_directory_symlink(cache.path(), P("cache-link"));
  // The link lies in one allowed folder and leads into the other; what counts is where the path
  // resolves to.
  EXPECT_TRUE(OrvFileHelper::CopyDirectory(P("src"), P("cache-link/copy")));
  EXPECT_EQ(Snapshot(cache / "copy"), (TreeSnapshot{{"a.txt", "F:a"}}));
  EXPECT_TRUE(OrvFileHelper::CleanDirectory(cache.str()));
  EXPECT_TRUE(Snapshot(cache.path()).empty());
  EXPECT_TRUE(OrvFileHelper::CleanDirectory(dir.str() + "/src/"));
  EXPECT_TRUE(Snapshot(P("src")).empty());
}

TEST_F(OrvFileHelperTest, CopyDirectoryRefusesATargetInsideTheSource) {
  struct Case {
    std::string src, target;
    bool refused;
  };
  WriteTree(P("a/b"), {{"f", "F:1"}});
  // a/bc begins with the text a/b but is a sibling, so a plain string prefix test would wrongly
  // refuse it. a/b/./c/.. resolves to a/b itself and is refused like an exact match.
  const Case cases[] = {
      {P("a/b"), P("a/b/c"), true},      {P("a/b"), P("a/b"), true},   {P("a/b/"), P("a/b/c"), true},
      {P("a/b"), P("a/b/./c/.."), true}, {P("a/b"), P("a/bc"), false}, {P("a/b"), P("a/x/../bc"), false},
  };
  for (const auto& c : cases) {
    LogCapture log;
    const bool ok = OrvFileHelper::CopyDirectory(c.src, c.target);
    EXPECT_EQ(ok, !c.refused) << c.src << " -> " << c.target;
    if (c.refused) {
      EXPECT_TRUE(log.Has(LogLevel::Error, "[OrvFileHelper]:CopyDirectory can't copy parentDir[" + P("a/b") +
                                               "] to subDir[" + orv::filetree::FullPath(c.target) + "]"))
          << c.target;
    }
  }
  fs::create_symlink(P("a/b"), P("alias"));  // the same folder under another name
  LogCapture log;
  // By its text alias/inner is not below a/b, so the refusal depends on resolving the link first.
  EXPECT_FALSE(OrvFileHelper::CopyDirectory(P("a/b"), P("alias/inner")));
  EXPECT_TRUE(log.HasSubstring("can't copy parentDir"));
  EXPECT_FALSE(fs::exists(P("a/b/inner")));
}

TEST_F(OrvFileHelperTest, CopyDirectoryOfAMissingSourceIsLogged) {
  LogCapture log;
  EXPECT_FALSE(OrvFileHelper::CopyDirectory(P("nope"), P("dst")));
  EXPECT_TRUE(log.Has(LogLevel::Error, "[OrvFileHelper]:CopyDirectory srcDir[" + P("nope") + "] doesn't exist!"));
  EXPECT_FALSE(fs::exists(P("dst")));
  EXPECT_FALSE(OrvFileHelper::CopyDirectory("", P("dst")));
}

TEST_F(OrvFileHelperTest, CopyDirectoryTargetFolderThatCannotBeMadeGivesTheCopyErrorLine) {
  WriteTree(P("src"), {{"a.txt", "F:a"}});
  orv::test::WriteFile(P("blocker"), "a file where a folder must go");
  // In the first case the target itself is a file, in the second its parent is. Both must give an
  // error that starts with the failed mkdir.
  for (const std::string& target : {P("blocker"), P("blocker/below")}) {
    LogCapture log;
    EXPECT_FALSE(OrvFileHelper::CopyDirectory(P("src"), target));
    ASSERT_EQ(log.Errors().size(), 1u) << target;
    EXPECT_EQ(
        log.Errors()[0].rfind(
            "[OrvFileHelper]:CopyDirectory srcDir[" + P("src") + "] to targetDir[" + target + "] error[mkdir '", 0),
        0u)
        << log.Errors()[0];
  }
}

TEST_F(OrvFileHelperTest, CopyDirectoryCopiesLinksAsLinksAndNeverWritesThroughThem) {
  WriteTree(P("outside"), {{"secret.txt", "F:outside"}});
  // rel points to ../x, which does not exist. Links are copied by their text, so a dangling one is
  // no error.
  WriteTree(P("src"), {{"to_outside", "L:" + P("outside")},
                       {"rel", "L:../x"},
                       {"sub/f.txt", "F:new"},
                       {"over_link.txt", "F:replaced"}});
  // The target already holds links where the source has a file and a folder.
  WriteTree(P("dst"), {{"over_link.txt", "L:" + P("outside/secret.txt")}, {"sub", "L:" + P("outside")}});
  EXPECT_TRUE(OrvFileHelper::CopyDirectory(P("src"), P("dst")));
  // Equal snapshots prove that both links in dst were replaced by a real file and a real folder.
  EXPECT_EQ(Snapshot(P("dst")), Snapshot(P("src")));
  EXPECT_EQ(Snapshot(P("outside")), (TreeSnapshot{{"secret.txt", "F:outside"}}));
}

TEST_F(OrvFileHelperTest, CopyDirectoryFailsOnSpecialFiles) {
  WriteTree(P("src"), {{"a.txt", "F:a"}});
  // Opening a FIFO for reading blocks until a writer appears, so the copy has to recognise it by
  // type. It then fails instead of silently leaving the entry out.
  ASSERT_EQ(::mkfifo(P("src/pipe").c_str(), 0644), 0);
  LogCapture log;
  EXPECT_FALSE(OrvFileHelper::CopyDirectory(P("src"), P("dst")));
  EXPECT_TRUE(log.HasSubstring("is not a file, folder or link"));
}

TEST_F(OrvFileHelperTest, CopyDirectoryHandlesUnusualNames) {
  const TreeSnapshot tree{{"sp ace/qu\"ote.txt", "F:1"}, {"ünï/球.ab", "F:2"}, {"new\nline", "F:3"},
                          {"back\\slash", "F:4"},        {"-dash", "F:5"},     {".hidden/.x", "F:6"}};
  WriteTree(P("src"), tree);
  const TreeSnapshot before = Snapshot(P("src"));
  EXPECT_EQ(before.size(), tree.size() + 3);  // and three folders
  EXPECT_TRUE(OrvFileHelper::MoveDirectory(P("src"), P("dst")));
  EXPECT_EQ(Snapshot(P("dst")), before);
  EXPECT_TRUE(Snapshot(P("src")).empty());
}

TEST_F(OrvFileHelperTest, MoveDirectoryLeavesTheSourceFolderEmpty) {
  const TreeSnapshot source = MakeTree(20, 3);
  WriteTree(P("src"), source);
  EXPECT_TRUE(OrvFileHelper::MoveDirectory(P("src"), P("dst")));
  EXPECT_EQ(Snapshot(P("dst")), source);
  EXPECT_TRUE(fs::is_directory(P("src")));
  EXPECT_TRUE(Snapshot(P("src")).empty());
}

TEST_F(OrvFileHelperTest, MoveDirectoryWhoseCopyFailsLeavesTheSourceUntouched) {
  const TreeSnapshot source = MakeTree(20, 4);
  WriteTree(P("src"), source);
  // MakeTree puts file 3 into d3/s0, so the copy needs d3 as a folder and meets this file instead.
  WriteTree(P("dst"), {{"d3", "F:a file where the copy needs a folder"}});
  LogCapture log;
  EXPECT_FALSE(OrvFileHelper::MoveDirectory(P("src"), P("dst")));
  // Cleaning the source may start only once the whole copy has succeeded, or a failed copy would
  // lose data.
  EXPECT_EQ(Snapshot(P("src")), source);
  EXPECT_FALSE(log.Errors().empty());
}

TEST_F(OrvFileHelperTest, MoveDirectoryAcrossFileSystems) {
  struct stat a {
  }, b{};
  // Device numbers tell whether the two paths are on different file systems. If they are not, the
  // test would prove nothing about crossing them, so it skips.
  if (::stat("/dev/shm", &b) != 0 || ::stat(dir.str().c_str(), &a) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second file system (/dev/shm) beside " << dir.str();
  }
  const fs::path shm = fs::path("/dev/shm") / fs::path(dir.str()).filename();
  fs::create_directories(shm);
  // Without this layout, paths under /dev/shm would lie outside the app's folders and the moves
  // would be refused.
  ScopedAppLayout cacheOnShm{dir.str(), "OrvGame", shm.string()};
  const TreeSnapshot source = MakeTree(25, 5);
  WriteTree(shm / "src", source);
  EXPECT_TRUE(OrvFileHelper::MoveDirectory((shm / "src").string(), P("dst")));
  EXPECT_EQ(Snapshot(P("dst")), source);
  EXPECT_TRUE(Snapshot(shm / "src").empty());
  EXPECT_TRUE(OrvFileHelper::MoveDirectory(P("dst"), (shm / "back").string()));
  EXPECT_EQ(Snapshot(shm / "back"), source);
  // No TempDir owns this folder, so it is removed by hand after the last check.
  fs::remove_all(shm);
}

}  // namespace
