// The file-level steps of an update run on real folders: the working copy,
// the current manifest, the check of earlier downloads, the count and the
// removal of partial files left by earlier runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <set>

#include "base/FileOps.h"
#include "base/OrvLogHelper.h"
#include "test_support.h"
#include "update/AssetDownloadSteps.h"
#include "update/OrvFileDownloader.h"
#include "update/OrvHashHelper.h"

namespace {

namespace fs = std::filesystem;
using orv::test::LogCapture;
using orv::test::ReadFile;
using orv::test::TempDir;
using orv::test::WriteFile;
using Keys = std::deque<std::string>;

// The expected log lines below start with "[Logger]:", which matches this type's name, so renaming
// it means changing them too.
struct Logger : IOrvLogger {};
const Logger kLogger;
const std::string kName = "OrvProjectMainManifest.json";
// Value of Status for a file that is already downloaded; 0 stands for one still to fetch.
constexpr int kDownloaded = 1;
// Value of Type for an archive. It equals kDownloaded by number only, as the two belong to
// different fields.
constexpr int kPackage = 1;

std::string Md5(const std::string& text) { return OrvHashHelper::CalcMD5(std::string_view(text)); }

// Builds an entry whose hash and size come from the content, so it matches a file on disk with
// exactly that text. Type is left at its default, and tests that need a package set it afterwards.
OrvDownloadFileInfo File(const std::string& key, const std::string& content, int status = 0) {
  OrvDownloadFileInfo info;
  info.File = key;
  info.Hash = Md5(content);
  info.Size = static_cast<std::int64_t>(content.size());
  info.Status = status;
  return info;
}

// Describes a file inside an archive by the same digest and size as File does, so package lists
// and plain entries can be compared.
OrvInPackageFileInfo InPackage(const std::string& file, const std::string& content) {
  return {file, Md5(content), static_cast<std::int64_t>(content.size()), std::nullopt};
}

std::shared_ptr<OrvDownloadFileManifest> Manifest(const std::string& version, const std::string& hash) {
  auto m = std::make_shared<OrvDownloadFileManifest>();
  m->Version = version;
  m->Hash = hash;
  return m;
}

// Fails every rename, as a full or read-only disk would fail the durable write.
struct FailingRename : orv::FileOps {
  // Sets errno as the real call would, so code that reports the failure finds a reason there.
  int Rename(const char*, const char*) override {
    errno = ENOSPC;
    return -1;
  }
};

TEST(WorkingCopyTest, TheServersManifestIsWrittenWithAMarkUnlessAMatchingCopyKeepsItsMarks) {
  TempDir dir("orv-steps");
  const std::string folder = (dir / "UpdatesTemporary").string();
  auto remote = Manifest("1.0", "h1");
  remote->Details.Set("a", File("a", "aaa"));
  auto used = orv::PrepareWorkingCopy(kLogger, remote, folder, kName);
  // Compares pointers: without a usable copy on disk the caller gets its own manifest back, not a
  // reloaded one.
  EXPECT_EQ(used, remote);
  const std::string written = ReadFile(fs::path(folder) / kName);
  // The three leading bytes are the UTF-8 byte order mark, followed by the JSON text.
  EXPECT_EQ(written, "\xEF\xBB\xBF" + remote->ToJSON(false));

  // A later run with the same Version and Hash gets the copy with its marks.
  auto marked = OrvDownloadFileManifest::FromJSON(written);
  marked.Details.Find("a")->Status = kDownloaded;
  // Saving the mark imitates a run that had fetched "a" and then stopped.
  ASSERT_TRUE(orv::SaveWorkingCopy(kLogger, marked, (fs::path(folder) / kName).string()));
  auto again = Manifest("1.0", "h1");
  again->Details.Set("a", File("a", "aaa"));
  used = orv::PrepareWorkingCopy(kLogger, again, folder, kName);
  // A different pointer shows that the result was loaded from disk; the manifest passed in has no
  // mark on "a".
  ASSERT_NE(used, again);
  EXPECT_EQ(used->Details.Find("a")->Status, kDownloaded);

  // A new Hash drops every mark: the copy is overwritten.
  for (auto [version, hash] : {std::pair{"1.0", "h2"}, std::pair{"1.1", "h1"}}) {
    // In the first round only the Hash differs from the copy on disk, h2 against h1, and that
    // alone is enough to lose the mark saved above.
    auto changed = Manifest(version, hash);
    changed->Details.Set("a", File("a", "aaa"));
    EXPECT_EQ(orv::PrepareWorkingCopy(kLogger, changed, folder, kName), changed);
    EXPECT_EQ(OrvDownloadFileManifest::FromJSON(ReadFile(fs::path(folder) / kName)).Details.Find("a")->Status, 0);
  }
}

TEST(WorkingCopyTest, AnUnreadableCopyIsReplacedAndAFailedWriteEndsTheStep) {
  TempDir dir("orv-steps");
  const std::string folder = (dir / "UpdatesTemporary").string();
  // The text breaks off in the middle of a key, like a file whose writing was interrupted,
  // although its Version and Hash would have matched.
  WriteFile(fs::path(folder) / kName, "\xEF\xBB\xBF{\"Version\":\"1.0\",\"Hash\":\"h1\",\"Det");
  auto remote = Manifest("1.0", "h1");
  {
    LogCapture log;
    // A copy that cannot be parsed is logged and replaced, and the step still succeeds.
    EXPECT_EQ(orv::PrepareWorkingCopy(kLogger, remote, folder, kName), remote);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_TRUE(log.Errors()[0].starts_with("[Logger]:LoadWorkingProjectManifest path[" + folder + "/" + kName +
                                            "] error[OrvDownloadFileManifest: "))
        << log.Errors()[0];
    EXPECT_EQ(ReadFile(fs::path(folder) / kName), orv::WorkingCopyText(*remote));
  }
  {
    FailingRename failing;
    orv::ScopedFileOps installed(failing);
    LogCapture log;
    // The new manifest cannot be stored, so the step returns null rather than go on without a copy
    // to keep marks in.
    EXPECT_EQ(orv::PrepareWorkingCopy(kLogger, Manifest("2.0", "h2"), folder, kName), nullptr);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_TRUE(log.Errors()[0].starts_with("[Logger]:SaveRemoteProjectManifest path[")) << log.Errors()[0];
  }
  EXPECT_EQ(ReadFile(fs::path(folder) / kName), orv::WorkingCopyText(*remote)) << "the old copy stays whole";
  // A file in the folder's place makes both reading and writing the copy impossible, which must
  // also end in null.
  WriteFile(dir / "blocked", "a file where the folder should be");
  EXPECT_EQ(orv::PrepareWorkingCopy(kLogger, remote, (dir / "blocked").string(), kName), nullptr);
}

TEST(CurrentManifestTest, UpdateFolderThenKeptThenEmptyAndAnUnreadableCopyCountsAsEmpty) {
  TempDir dir("orv-steps");
  const std::string updates = (dir / "Updates").string();
  auto kept = Manifest("0.9", "k");
  // No copy anywhere (the test app has no package copy): the kept one, then an empty one.
  EXPECT_EQ(orv::LoadCurrentManifest(kLogger, kept, updates, "OrvBundles", kName), kept);
  auto empty = orv::LoadCurrentManifest(kLogger, nullptr, updates, "OrvBundles", kName);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->ToJSON(), OrvDownloadFileManifest::GetEmptyManifest()->ToJSON());
  // GetEmptyManifest hands out one shared object, so a caller that changed it would change it for
  // everyone; the result has to be a separate one with the same content.
  EXPECT_NE(empty, OrvDownloadFileManifest::GetEmptyManifest()) << "the shared one is never handed out to change";

  auto installed = Manifest("1.0", "i");
  WriteFile(fs::path(updates) / kName, orv::WorkingCopyText(*installed));
  // The copy in the update folder wins over the kept manifest, whose hash is "k".
  EXPECT_EQ(orv::LoadCurrentManifest(kLogger, kept, updates, "OrvBundles", kName)->Hash, "i");

  // A copy that exists but cannot be parsed gives an empty manifest, not the kept one: the version
  // below is 0.0.0 and not 0.9. Every file then counts as not installed.
  WriteFile(fs::path(updates) / kName, "not json");
  LogCapture log;
  auto broken = orv::LoadCurrentManifest(kLogger, kept, updates, "OrvBundles", kName);
  EXPECT_TRUE(broken->Details.empty());
  EXPECT_EQ(broken->Version, "0.0.0");
  ASSERT_EQ(log.Errors().size(), 1u);
  EXPECT_TRUE(log.Errors()[0].starts_with("[Logger]:LoadCurrentProjectManifest path[" + updates + "/" + kName))
      << log.Errors()[0];

  WriteFile(dir / "blocked", "x");
  // Here the folder itself is a file, which is treated as a failure and not as a missing copy, so
  // even the kept manifest is not used.
  EXPECT_EQ(orv::LoadCurrentManifest(kLogger, kept, (dir / "blocked").string(), "OrvBundles", kName), nullptr);
}

// Flattening turns the files listed under a package into plain entries, so that later comparisons
// find them by key.
TEST(FlattenTest, InstalledPackagesListTheirFilesAsDownloadedEntries) {
  OrvDownloadFileManifest current;
  // The same file is listed on its own with an older hash, to show that the package's list
  // replaces it.
  current.Details.Set("x/in.txt", File("x/in.txt", "old"));
  current.Packages.Set("p.zip", {InPackage("x/in.txt", "new"), InPackage("b.txt", "b")});
  orv::FlattenInstalledPackages(current);
  ASSERT_EQ(current.Details.size(), 2u);
  EXPECT_EQ(current.Details.Find("x/in.txt")->Hash, Md5("new"));
  EXPECT_EQ(current.Details.Find("b.txt")->Status, kDownloaded);
  EXPECT_EQ(current.Details.begin()->first, "x/in.txt") << "a replaced entry keeps its place";
}

TEST(CheckEarlierDownloadsTest, MarksOfFilesChangedOrMissingOnDiskAreDropped) {
  TempDir dir("orv-steps");
  const std::string folder = (dir / "tmp").string();
  OrvDownloadFileManifest remote;
  const char* contents[] = {"one", "two", "three", "four", "five"};
  for (int i = 0; i < 5; ++i) {
    const std::string key = "f" + std::to_string(i);
    // Only f0 to f2 are marked and written. The files f3 and f4 are missing on disk, but without a
    // mark that is no reason to report a change.
    remote.Details.Set(key, File(key, contents[i], i < 3 ? kDownloaded : 0));
    if (i < 3) WriteFile(fs::path(folder) / key, contents[i]);
  }
  // Upper-case MD5 text still matches the file's lower-case digest.
  auto& first = *remote.Details.Find("f0");
  std::transform(first.Hash->begin(), first.Hash->end(), first.Hash->begin(), ::toupper);
  // The result tells whether any mark was dropped, so false means the manifest is unchanged.
  EXPECT_EQ(orv::CheckEarlierDownloads(kLogger, remote, folder), false);
  // With the size equal, only the digest can reveal the change.
  WriteFile(fs::path(folder) / "f1", "TWO");  // same size, other bytes
  fs::remove(fs::path(folder) / "f2");
  EXPECT_EQ(orv::CheckEarlierDownloads(kLogger, remote, folder), true);
  EXPECT_EQ(remote.Details.Find("f0")->Status, kDownloaded);
  EXPECT_EQ(remote.Details.Find("f1")->Status, 0);
  EXPECT_EQ(remote.Details.Find("f2")->Status, 0);

  // A package is good only while every file of its list is.
  auto package = File("p.zip", "zipbytes", kDownloaded);
  package.Type = kPackage;
  remote.Details.Set("p.zip", package);
  remote.Packages.Set("p.zip", {InPackage("x/a.txt", "a"), InPackage("b.txt", "b")});
  // The listed files are written but p.zip itself is not, since a package is judged by its
  // unpacked files and not by the archive.
  WriteFile(fs::path(folder) / "x/a.txt", "a");
  WriteFile(fs::path(folder) / "b.txt", "b");
  auto orphan = package;
  remote.Details.Set("orphan.zip", orphan);  // no list: never good
  auto odd = File("odd", "", kDownloaded);
  odd.Type = 7;  // an unknown type: never good
  remote.Details.Set("odd", odd);
  // True comes from orphan.zip and odd alone, as f1 and f2 lost their marks in the earlier call.
  EXPECT_EQ(orv::CheckEarlierDownloads(kLogger, remote, folder), true);
  EXPECT_EQ(remote.Details.Find("p.zip")->Status, kDownloaded);
  EXPECT_EQ(remote.Details.Find("orphan.zip")->Status, 0);
  EXPECT_EQ(remote.Details.Find("odd")->Status, 0);
  // One changed file out of two is enough to drop the mark of the whole package.
  WriteFile(fs::path(folder) / "b.txt", "bb");
  EXPECT_EQ(orv::CheckEarlierDownloads(kLogger, remote, folder), true);
  EXPECT_EQ(remote.Details.Find("p.zip")->Status, 0);
}

// A plain entry counts when it is not marked and its installed counterpart is missing or differs.
// A package counts as a whole as soon as one file of its list does.
TEST(CountToDownloadFilesTest, CountsWhatDiffersFromTheInstalledFiles) {
  OrvDownloadFileManifest remote, current;
  remote.Details.Set("same", File("same", "s"));
  // The remote hash is upper case and the installed one lower case, which must not count as a
  // difference.
  auto upper = File("case", "c");
  std::transform(upper.Hash->begin(), upper.Hash->end(), upper.Hash->begin(), ::toupper);
  remote.Details.Set("case", upper);
  remote.Details.Set("changed", File("changed", "new"));
  remote.Details.Set("new", File("new", "n"));
  remote.Details.Set("done", File("done", "d", kDownloaded));
  auto package = File("p.zip", std::string(300, 'z'));
  package.Type = kPackage;
  remote.Details.Set("p.zip", package);
  remote.Packages.Set("p.zip", {InPackage("p/a", "a"), InPackage("p/b", "bigger"), InPackage("p/c", "c")});
  auto installedPackage = package;
  remote.Details.Set("q.zip", installedPackage);
  remote.Packages.Set("q.zip", {InPackage("q/a", "a")});
  // A package without a list of files is left out of the count, and so is the entry of unknown
  // type below.
  remote.Details.Set("nolist.zip", package);
  auto odd = File("odd", "o");
  odd.Type = 3;
  remote.Details.Set("odd", odd);

  current.Details.Set("same", File("same", "s"));
  current.Details.Set("case", File("case", "c"));
  current.Details.Set("changed", File("changed", "old"));
  current.Details.Set("p/a", File("p/a", "a"));
  current.Details.Set("p/b", File("p/b", "big"));  // differs in size only
  current.Details.Set("p/c", File("p/c", "c"));
  current.Details.Set("q/a", File("q/a", "a"));

  // Both results start with stale values, so the test also shows that the call replaces them and
  // does not add to them.
  Keys keys = {"left over"};
  std::int64_t total = -1;
  orv::CountToDownloadFiles(remote, current, keys, total);
  EXPECT_EQ(keys, (Keys{"changed", "new", "p.zip"}));
  // "new" has 3 bytes, "n" has 1 and the archive 300, so the total is 304. The archive counts in
  // full although only p/b differs.
  EXPECT_EQ(total, 3 + 1 + 300);
  // What the run writes: both files, the archive and its three files.
  EXPECT_EQ(orv::BytesToWrite(remote, keys), 3u + 1u + 300u + 1u + 6u + 1u);

  orv::CountToDownloadFiles(remote, remote, keys, total);
  EXPECT_EQ(keys, (Keys{"p.zip", "q.zip"})) << "a package is compared by its files, which only a flat manifest lists";
  // Flattening adds p/a and the other listed files as entries marked downloaded, so the packages
  // now match and the new entries are not counted themselves.
  orv::FlattenInstalledPackages(remote);
  orv::CountToDownloadFiles(remote, remote, keys, total);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(total, 0);
}

TEST(LeftoverPartialFilesTest, OnlyPartialFilesNoTaskOwnsAreRemovedEachWithAWarning) {
  TempDir dir("orv-steps");
  const std::string folder = (dir / "temp").string();
  OrvDownloadFileManifest remote;
  remote.Details.Set("a.bin", File("a.bin", "a"));
  remote.Details.Set("dir/b.bin", File("dir/b.bin", "b"));
  auto package = File("p.zip", "zip");
  package.Type = kPackage;
  remote.Details.Set("p.zip", package);
  remote.Details.Set("whole.bin", File("whole.bin", "w", kDownloaded));
  // The archive's temporary name is derived by the downloader from the URL, so the test asks for
  // it instead of spelling it out.
  const std::string archive =
      fs::path(OrvFileDownloader::PackageTempPathOf("http://host/up/p.zip", folder)).filename().string();
  const std::string oldArchive =
      fs::path(OrvFileDownloader::PackageTempPathOf("http://host/up/old.zip", folder)).filename().string();

  // Each key owns a partial file and a resume record next to it. A key that is not in the manifest
  // owns nothing, and whole.bin is not among the keys, so its partial file is a leftover.
  const auto owned =
      orv::PartialFilesOf(remote, Keys{"a.bin", "dir/b.bin", "p.zip", "not in the manifest"}, "http://host/up", folder);
  EXPECT_EQ(owned, (std::set<std::string>{"a.bin.orvpart", "a.bin.orvpart.resume", "dir/b.bin.orvpart",
                                          "dir/b.bin.orvpart.resume", archive, archive + ".resume"}));

  // Some of these only resemble partial files: "notes.orvpart.txt" has the ending in the middle,
  // and ".orv-package-a.txt" shares just the start of an archive's name.
  const std::vector<std::string> kept = {"a.bin.orvpart",
                                         "a.bin.orvpart.resume",
                                         "dir/b.bin.orvpart",
                                         archive,
                                         archive + ".resume",
                                         "whole.bin",
                                         "notes.orvpart.txt",
                                         ".orv-package-a.txt",
                                         "OrvProjectMainManifest.json"};
  const std::vector<std::string> leftovers = {"gone.bin.orvpart",     "gone.bin.orvpart.resume",   oldArchive,
                                              oldArchive + ".resume", "dir/deep/c.png.orvextract", "whole.bin.orvpart"};
  for (const auto& names : {kept, leftovers})
    for (const std::string& name : names) WriteFile(dir / "temp" / name, "x");
  // One link leads to a folder with a matching file and the other is itself named like a partial
  // file, so both ways of reaching outside the folder are covered.
  fs::create_directory_symlink(dir / "elsewhere", dir / "temp/linked");
  WriteFile(dir / "elsewhere/far.orvpart", "x");
  fs::create_symlink(dir / "elsewhere/far.orvpart", dir / "temp/link.orvpart");

  // The switch is static and outlives the test, so it is turned on just for this call and off
  // again afterwards.
  OrvLogHelper::s_EnableLogWarning = true;
  LogCapture log;
  orv::KeptRecords records;
  const auto removed = orv::RemoveLeftoverPartialFiles(kLogger, folder, owned, &records);
  OrvLogHelper::s_EnableLogWarning = false;
  EXPECT_TRUE(records.complete);
  // The records are sorted before the comparison, so their order is left open. The removed paths
  // below are compared as returned, so their order is checked.
  std::sort(records.paths.begin(), records.paths.end());
  EXPECT_EQ(records.paths, (std::vector<std::string>{archive + ".resume", "a.bin.orvpart.resume"}))
      << "the records the run may resume from, and only those";
  EXPECT_EQ(removed, (std::vector<std::string>{oldArchive, oldArchive + ".resume", "dir/deep/c.png.orvextract",
                                               "gone.bin.orvpart", "gone.bin.orvpart.resume", "whole.bin.orvpart"}));
  // One warning is expected for each removed path, in the same order as the returned list.
  std::vector<std::string> lines;
  for (const std::string& path : removed)
    lines.push_back("[Logger]:DownloadFilesAsync RemoveLeftoverPartialFile path[" + folder + "/" + path + "]");
  EXPECT_EQ(log.Warnings(), lines);
  EXPECT_TRUE(log.Errors().empty());
  for (const std::string& path : removed) EXPECT_FALSE(fs::exists(dir / "temp" / path)) << path;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir / "temp" / name)) << name;
  EXPECT_TRUE(fs::is_symlink(dir / "temp/link.orvpart"));
  EXPECT_TRUE(fs::exists(dir / "elsewhere/far.orvpart")) << "a link is neither followed nor removed";
  // A missing folder is a normal start: nothing is removed and the empty list of records can be
  // relied on as complete.
  orv::KeptRecords none;
  EXPECT_TRUE(orv::RemoveLeftoverPartialFiles(kLogger, (dir / "missing").string(), owned, &none).empty());
  EXPECT_TRUE(none.complete) << "a folder that is not there holds no records";
  orv::KeptRecords unknown;
  // The path names a regular file, so it cannot be listed. The caller learns from complete being
  // false that an empty list does not prove there are no records.
  orv::RemoveLeftoverPartialFiles(kLogger, (dir / "temp/whole.bin").string(), owned, &unknown);
  EXPECT_FALSE(unknown.complete) << "a folder that cannot be listed may hold records";
}

}  // namespace
