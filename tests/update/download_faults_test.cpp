// Bad input and cancellation in an update run: the status the scripts see,
// the error line, nothing written outside UpdatesTemporary and the update
// folder untouched.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

#include "base/FileOps.h"
#include "base/OrvRuntimeSettings.h"
#include "run_process.h"
#include "update/AssetDownloadSteps.h"
#include "update/ManifestSignature.h"
#include "update_fixture.h"
#include "update_test_support.h"

namespace orv::test::update {
namespace {

namespace fs = std::filesystem;
using S = OrvAssetDownloadStatus;
using Fault = FaultHttpServer::Fault;

// FileHits leaves this path out by an exact match, so a request for the signature beside it still
// counts as a file.
constexpr const char* kManifestPath = "/up/OrvProjectMainManifest.json";

// The sizes matter to later tests: 30000 is looked up as text in the manifest, and both files are
// longer than the 20000 bytes given to the full-disk test.
ServerContent TwoFiles() {
  ServerContent c;
  c.files = {{"a.bin", Pattern(30000, 1)}, {"b.bin", Pattern(40000, 2)}};
  return c;
}

class DownloadFaultsTest : public UpdateFlowTest {
 public:
  // A fresh data folder whose update folder holds an installed file.
  void Reset() {
    // Without this, marks and files of one case could be picked up by the next. The server's paths
    // are not reset, so each case publishes or sets what it relies on afterwards.
    fs::remove_all(data);
    WriteFile(updates() / "installed.txt", "installed");
    server.ClearHits();
  }
  // Paths the server was asked for, the manifest's left out.
  std::vector<std::string> FileHits() const {
    std::vector<std::string> paths;
    for (const auto& hit : server.Hits())
      if (hit.path != kManifestPath) paths.push_back(hit.path);
    return paths;
  }
};

struct BadInputCase {
  const char* name;
  // Called inside the loop after Reset. It takes the fixture as a parameter since the table is
  // built before any case is set up.
  std::function<void(DownloadFaultsTest&)> serve;
  S status;
  std::string errorLine;  // a part of one error line
  bool filesRequested;    // whether the run got as far as asking for a file
  int downloadTimeout = 600;
};

TEST_F(DownloadFaultsTest, EachBadInputEndsTheRunWithItsStatusAndLineAndWritesOnlyTheTemporaryFolder) {
  const BadInputCase cases[] = {
      {"manifest 404", [](auto& t) { t.server.Set(kManifestPath, {.fault = Fault::NotFound}); }, S::LoadManifestFailed,
       "GetStringAsync url[", false},
      {"manifest 500", [](auto& t) { t.server.Set(kManifestPath, {.fault = Fault::ServerError}); },
       S::LoadManifestFailed, "HTTP 500", false},
      {"manifest not JSON", [](auto& t) { t.server.Serve(kManifestPath, "<html>not json</html>"); },
       S::LoadManifestFailed, "LoadRemoteProjectManifestAsync parseJSON error[OrvDownloadFileManifest: ", false},
      {"empty manifest", [](auto& t) { t.server.Serve(kManifestPath, ""); }, S::LoadManifestFailed,
       "LoadRemoteProjectManifestAsync url[", false},
      {"Details not an object",
       [](auto& t) { t.server.Serve(kManifestPath, R"({"Version":"1","Hash":"h","Details":["a.bin"]})"); },
       S::LoadManifestFailed, "expected an object for \"Details\"", false},
      {"an escaping key",
       [](auto& t) {
         // Two good files go along with the bad key to show that one bad path refuses the whole
         // manifest: neither of them is requested.
         ServerContent c = TwoFiles();
         c.files["../../escaped.txt"] = "evil";
         t.Publish(c);
       },
       S::LoadManifestFailed,
       "LoadRemoteProjectManifestAsync unsafe path error[Details key[../../escaped.txt] the path has a \"..\" part]",
       false},
      {"an absolute in-package file",
       [](auto& t) {
         // The path is in the package's file list, so it is refused while the manifest is read,
         // before the archive is requested.
         ServerContent c;
         c.packages["p.zip"] = {{"/tmp/escaped.txt", "evil"}};
         t.Publish(c);
       },
       S::LoadManifestFailed, "unsafe path error[Packages[p.zip] File[/tmp/escaped.txt] the path is absolute]", false},
      {"an MD5 mismatch",
       [](auto& t) {
         t.Publish(TwoFiles());
         t.server.Set("/up/a.bin", {.body = Pattern(30000, 1), .fault = Fault::CorruptBytes, .faultAt = 5});
       },
       S::DownloadAssetsFailed, "StartDownloadFileTask taskId[0] download toDownloadFileName[a.bin] failed", true},
      {"a zip with an escaping entry",
       [](auto& t) {
         // Built by hand so that the manifest names only ok.txt and passes the path check. Hash
         // and Size are those of the real archive, so the download is accepted too and the bad
         // entry is met only during extraction.
         BuiltContent built = Build(ServerContent{});
         const std::string zip = Zip({{"ok.txt", "fine"}, {"../../escaped.txt", "evil"}});
         OrvDownloadFileInfo info;
         info.File = "p.zip";
         info.Hash = Md5(zip);
         info.Size = static_cast<std::int64_t>(zip.size());
         info.Type = 1;
         built.manifest.Details.Set("p.zip", info);
         built.manifest.Packages.Set("p.zip", {{"ok.txt", Md5("fine"), 4, std::nullopt}});
         t.server.Serve("/up/p.zip", zip);
         t.server.Serve(kManifestPath, built.manifest.ToJSON());
       },
       S::DownloadAssetsFailed, "DownloadPackageValidateMD5AndExtractFilesAsync WriteFile Failed url[", true},
      {"a damaged zip",
       [](auto& t) {
         BuiltContent built = Build(ServerContent{});
         std::string zip = Zip({{"x.txt", Pattern(5000)}});
         // Cut before Hash and Size are taken: they describe the damaged bytes, so the download
         // matches its manifest and the failure comes from unpacking.
         zip.resize(zip.size() / 2);
         OrvDownloadFileInfo info;
         info.File = "p.zip";
         info.Hash = Md5(zip);
         info.Size = static_cast<std::int64_t>(zip.size());
         info.Type = 1;
         built.manifest.Details.Set("p.zip", info);
         built.manifest.Packages.Set("p.zip", {{"x.txt", Md5(Pattern(5000)), 5000, std::nullopt}});
         t.server.Serve("/up/p.zip", zip);
         t.server.Serve(kManifestPath, built.manifest.ToJSON());
       },
       S::DownloadAssetsFailed, "DownloadPackageValidateMD5AndExtractFilesAsync WriteFile Failed url[", true},
      {"a drop mid-body",
       [](auto& t) {
         t.Publish(TwoFiles());
         t.server.Set("/up/b.bin", {.body = Pattern(40000, 2), .fault = Fault::DropMidBody, .faultAt = 10000});
       },
       S::DownloadAssetsFailed, "GetBytesAsync url[", true},
      {"a stall past the time-out",
       [](auto& t) {
         t.Publish(TwoFiles());
         t.server.Set("/up/b.bin", {.body = Pattern(40000, 2), .fault = Fault::Stall, .faultAt = 1000});
       },
       S::DownloadAssetsFailed, "Timeout was reached", true, 1},
      {"too little free space",
       [](auto& t) {
         BuiltContent built = t.Publish(TwoFiles());
         // The constant is 64 bits wide because a shift by 55 would overflow an int. The run
         // compares the free space before its tasks start, so no file is requested although the
         // status is that of the download step.
         built.manifest.Details.Find("b.bin")->Size = std::int64_t{1} << 55;
         t.server.Serve(kManifestPath, built.manifest.ToJSON());
       },
       S::DownloadAssetsFailed, "error[not enough free space]", false},
  };
  for (const BadInputCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    const auto before = OutsideTemp();
    c.serve(*this);
    LogCapture log;
    auto d = Make(2, 1, c.downloadTimeout);
    EXPECT_EQ(RunToEnd(d), c.status);
    // A failed manifest gives LoadManifestBegin and LoadManifestFailed, 2 statuses. The later
    // failures in the table get through three Begin statuses and end with DownloadAssetsFailed, 4
    // in all.
    EXPECT_EQ(statuses.size(), c.status == S::LoadManifestFailed ? 2u : 4u);
    const auto errors = log.Errors();
    // Retries and the second task can add lines of their own, so one matching line anywhere is
    // enough.
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                            [&](const std::string& line) { return line.find(c.errorLine) != std::string::npos; }))
        << c.name << ": " << ::testing::PrintToString(errors);
    EXPECT_EQ(OutsideTemp(), before);
    EXPECT_EQ(FileHits().empty(), !c.filesRequested) << ::testing::PrintToString(FileHits());
    EXPECT_FALSE(fs::exists(dir / "escaped.txt"));
    EXPECT_FALSE(fs::exists("/tmp/escaped.txt"));
    if (c.status == S::LoadManifestFailed && c.errorLine.find("unsafe") != std::string::npos) {
      EXPECT_FALSE(fs::exists(temp())) << "a refused manifest writes nothing";
    }
    // Lists what a failed run may leave: the working copy, partial files and archives, folders
    // ("D"), files that came down whole, and ok.txt, which can be unpacked before the bad entry is
    // reached.
    for (const auto& [path, bytes] : Snapshot(temp()))
      EXPECT_TRUE(path == "OrvProjectMainManifest.json" || path.find(".orvpart") != std::string::npos ||
                  path.find(".orv-package-") != std::string::npos || bytes == "D" || TwoFiles().files.count(path) ||
                  path == "ok.txt")
          << path << " " << c.name;
  }
}

TEST_F(DownloadFaultsTest, AnUnreachableServerFailsTheManifestStep) {
  Reset();
  LogCapture log;
  auto d = std::make_shared<OrvAssetDownloader>("http://127.0.0.1:1/up", 30, 600, "OrvProjectMainManifest.json", 2, 1,
                                                [this](S s) { statuses.push_back(s); });
  EXPECT_EQ(RunToEnd(d), S::LoadManifestFailed);
  ASSERT_FALSE(log.Errors().empty());
  EXPECT_NE(log.Errors()[0].find("[OrvAssetDownloader]:GetStringAsync url[http://127.0.0.1:1/up/"
                                 "OrvProjectMainManifest.json] error["),
            std::string::npos)
      << log.Errors()[0];
}

TEST_F(DownloadFaultsTest, TheDiskFillingDuringAWriteFailsTheRunAndKeepsTheUpdateFolder) {
  Reset();
  const auto before = OutsideTemp();
  Publish(TwoFiles());
  // a.bin has 30000 bytes, so its partial file passes the limit of 20000 on the way and the write
  // fails in the middle. The scoped object below is declared after this one and so goes first,
  // before the operations it refers to.
  FullDiskFileOps full(".orvpart", 20000);
  orv::ScopedFileOps installed(full);
  LogCapture log;
  auto d = Make(1, 0);
  EXPECT_EQ(RunToEnd(d), S::DownloadAssetsFailed);
  EXPECT_TRUE(log.HasSubstring("DownloadFileAndValidateMD5Async WriteFile Failed url[")) << log.Errors().size();
  EXPECT_FALSE(fs::exists(temp() / "a.bin"));
  EXPECT_EQ(OutsideTemp(), before);
}

TEST_F(DownloadFaultsTest, ACancelInEveryPhaseEndsTheRunWithAFinalStatus) {
  ServerContent content;
  for (int i = 0; i < 4; ++i) content.files["f" + std::to_string(i)] = Pattern(60000, i);
  {
    SCOPED_TRACE("during the manifest request");
    Reset();
    Publish(content);
    // The body stops after its first byte, which holds the run in the manifest request. Waiting
    // for the hit makes sure the cancel arrives there and not before the request.
    server.Set(kManifestPath, {.body = "{}", .fault = Fault::Stall, .faultAt = 1});
    auto d = Make();
    statuses.clear();
    d->StartDownload();
    ASSERT_TRUE(PlayUntil([&] { return !server.HitsOf(kManifestPath).empty(); }));
    d->CancelDownload();
    ASSERT_TRUE(PlayUntilFinal());
    EXPECT_EQ(statuses, (std::vector<S>{S::LoadManifestBegin, S::LoadManifestFailed}));
  }
  // The cancel comes from inside the status callback. Even at the prepare step the run still
  // reports DownloadAssetsBegin and fails there, so both phases give four statuses, no request and
  // all 4 files still queued.
  for (const S phase : {S::PrepareBeforeDownloadBegin, S::DownloadAssetsBegin}) {
    SCOPED_TRACE(std::string("at ") + std::string(OrvAssetDownloadStatusName(phase)));
    Reset();
    Publish(content);
    auto d = Make();
    onStatus = [&](S s) {
      if (s == phase) d->CancelDownload();
    };
    EXPECT_EQ(RunToEnd(d), S::DownloadAssetsFailed);
    EXPECT_EQ(statuses.size(), 4u);
    EXPECT_TRUE(FileHits().empty()) << "no task starts";
    EXPECT_EQ(d->ToDownloadTotalCount(), 4);
    // The callback holds references to d and phase, which end with this pass of the loop.
    onStatus = nullptr;
  }
  {
    SCOPED_TRACE("during the download");
    Reset();
    Publish(content);
    server.Set("/up/f3", {.body = content.files["f3"],
                          .fault = Fault::SlowDrip,
                          .dripBytes = 1000,
                          .dripDelay = std::chrono::milliseconds(20)});
    auto d = Make(1);
    statuses.clear();
    d->StartDownload();
    // With one task f0 to f2 finish first and make 3 × 60000 = 180000 bytes. The count of 3 alone
    // could be true before f3 has begun; anything above 180000 is bytes of f3.
    ASSERT_TRUE(PlayUntil([&] { return d->AlreadyDownloadedCount() == 3 && d->AlreadyDownloadedSize() > 180000; }));
    d->CancelDownload();
    ASSERT_TRUE(PlayUntilFinal());
    EXPECT_EQ(statuses.back(), S::DownloadAssetsFailed);
    EXPECT_EQ(d->ToDownloadFiles(), std::deque<std::string>{"f3"});
    // Read back from disk: the marks of finished files outlive the cancel, while f3 is unmarked
    // and back in the queue.
    const auto copy = WorkingCopy();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(copy.Details.Find("f" + std::to_string(i))->Status, 1);
    EXPECT_EQ(copy.Details.Find("f3")->Status, 0);
    EXPECT_FALSE(fs::exists(temp() / "f3"));
    // A cancel after the end changes nothing.
    d->CancelDownload();
    EXPECT_EQ(d->Status(), S::DownloadAssetsFailed);
  }
}

class SignedManifestTest : public DownloadFaultsTest {
 protected:
  void TearDown() override {
    // The key is static and would make later tests in the process ask for a signature.
    OrvRuntimeSettings::updatePublicKey.clear();
    DownloadFaultsTest::TearDown();
  }
};

TEST_F(SignedManifestTest, WithAPublicKeyOnlyAManifestSignedByItsKeyIsRead) {
  const std::string key = (dir / "key.pem").string();
  ASSERT_EQ(RunProcess("openssl", {"genpkey", "-algorithm", "ed25519", "-out", key}).exitCode, 0);
  const std::string privateKey = ReadFile(key);
  OrvRuntimeSettings::updatePublicKey = orv::PublicKeyOfPrivateKey(privateKey);
  const BuiltContent built = Build(TwoFiles());
  const std::string manifest = built.manifest.ToJSON();
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size());
  const auto signature = orv::SignManifest(privateKey, bytes);
  const std::string sigPath = std::string(kManifestPath) + ".sig";

  struct Case {
    const char* name;
    std::string manifest;
    std::optional<std::string> signature;  // none: 404
    S status;
    const char* line;
  };
  std::string tampered = manifest;
  // Turns the size 30000 into 40000. The text stays valid JSON of the same length, so only the
  // signature can give the change away.
  tampered[tampered.find("30000")] = '4';
  const Case cases[] = {
      {"missing signature", manifest, std::nullopt, S::LoadManifestFailed,
       "error[the manifest's signature could not be fetched]"},
      {"a changed byte", tampered, std::string(signature.begin(), signature.end()), S::LoadManifestFailed,
       "error[the signature does not match the manifest]"},
      {"a cut signature", manifest, std::string(signature.begin(), signature.end() - 1), S::LoadManifestFailed,
       "error[the signature has 63 bytes instead of 64]"},
      {"signed", manifest, std::string(signature.begin(), signature.end()), S::DownloadFinished, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    for (const auto& [k, body] : built.bodies) server.Serve("/up/" + k, body);
    server.Serve(kManifestPath, c.manifest);
    // Both branches set the signature's path, so no answer is left over from the case before.
    if (c.signature) {
      server.Serve(sigPath, *c.signature);
    } else {
      server.Set(sigPath, {.fault = Fault::NotFound});
    }
    LogCapture log;
    auto d = Make();
    EXPECT_EQ(RunToEnd(d), c.status);
    if (c.line) {
      EXPECT_TRUE(log.HasSubstring(c.line)) << ::testing::PrintToString(log.Errors());
      EXPECT_TRUE(FileHits().size() == 1 && FileHits()[0] == sigPath) << "nothing but the signature is fetched";
      // The signature is checked before the manifest is saved, so a refusal does not even create
      // the folder.
      EXPECT_FALSE(fs::exists(temp()));
    } else {
      EXPECT_EQ(ReadFile(temp() / "a.bin"), TwoFiles().files["a.bin"]);
    }
  }
}

}  // namespace
}  // namespace orv::test::update

namespace orv::test::update {
namespace {

// Records the renames and file-system flushes of a run, from any thread, and
// for each save of the working copy the keys it marks.
struct RecordingFileOps : orv::FileOps {
  std::string copy;
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<std::vector<std::string>> marked;  // per save, in order
  // The keys are read before the rename, as the source name is gone afterwards. The event is
  // recorded after it, so a place in the list means the call has returned. Each rename onto the
  // copy adds one event and one entry in marked, which the test relies on to pair them.
  int Rename(const char* from, const char* to) override {
    std::vector<std::string> keys;
    if (copy == to) {
      for (const auto& [key, info] : OrvDownloadFileManifest::FromJSON(ReadFile(from)).Details)
        if (info.Status == 1) keys.push_back(key);
    }
    const int rc = orv::FileOps::Rename(from, to);
    std::lock_guard lock(mutex);
    events.push_back(std::string("rename ") + to);
    if (copy == to) marked.push_back(std::move(keys));
    return rc;
  }
  int SyncFileSystem(int fd) override {
    const int rc = orv::FileOps::SyncFileSystem(fd);
    std::lock_guard lock(mutex);
    events.push_back("syncfs");
    return rc;
  }
};

TEST_F(DownloadFaultsTest, TheFileSystemIsFlushedBeforeASavedMarkNamesAFile) {
  Reset();
  ServerContent content;
  for (int i = 0; i < 5; ++i) content.files["f" + std::to_string(i)] = Pattern(20000, i);
  Publish(content);
  RecordingFileOps ops;
  ops.copy = (temp() / "OrvProjectMainManifest.json").string();
  {
    orv::ScopedFileOps installed(ops);
    auto d = Make(1);
    EXPECT_EQ(RunToEnd(d), S::DownloadFinished);
  }
  std::map<std::string, std::size_t> renamedAt;  // key -> event index
  std::size_t lastFlush = 0;
  // lastFlush starts at 0, which is also a valid index; this flag tells "no flush yet" from a
  // flush at 0.
  bool flushed = false;
  std::size_t save = 0;
  for (std::size_t i = 0; i < ops.events.size(); ++i) {
    const std::string& event = ops.events[i];
    if (event == "syncfs") {
      lastFlush = i;
      flushed = true;
    } else if (event == "rename " + ops.copy) {
      // With f0 renamed at index 1 and a flush at 2, a save at 3 that marks f0 passes, since 1 <
      // 2. Were f1 renamed at 3 and marked by a save at 4 with no new flush, 3 < 2 would be false
      // and the test would fail.
      for (const std::string& key : ops.marked.at(save)) {
        ASSERT_TRUE(renamedAt.count(key)) << key << " is marked before it was written";
        EXPECT_TRUE(flushed && renamedAt[key] < lastFlush) << key << " is marked before it was flushed";
      }
      ++save;
    } else if (const auto at = event.find("/UpdatesTemporary/f"); at != std::string::npos) {
      // Cuts the key out of the target path: one ending in /UpdatesTemporary/f3 gives "f3".
      renamedAt[event.substr(at + std::string("/UpdatesTemporary/").size())] = i;
    }
  }
  // Keeps the loop above from passing with nothing to check, as it would if the copy had been
  // saved just once without marks.
  ASSERT_GE(ops.marked.size(), 2u);
  EXPECT_EQ(ops.marked.back().size(), 5u) << "the last save marks every file";
}

}  // namespace
}  // namespace orv::test::update

namespace orv::test::update {
namespace {

// Fails every rename onto the working copy, as a full disk fails its write.
struct FailingCopyRename : orv::FileOps {
  std::string copy;
  // Returns -1 and sets errno as rename does, so the caller sees an ordinary system error. Other
  // targets go through, so a failure in the test comes from the working copy alone.
  int Rename(const char* from, const char* to) override {
    if (copy == to) {
      errno = ENOSPC;
      return -1;
    }
    return orv::FileOps::Rename(from, to);
  }
};

TEST_F(DownloadFaultsTest, AWorkingCopyThatCannotBeWrittenEndsTheStepItIsWrittenIn) {
  FailingCopyRename failing;
  failing.copy = (temp() / "OrvProjectMainManifest.json").string();
  {
    SCOPED_TRACE("the first copy of the server's manifest");
    Reset();
    const auto before = OutsideTemp();
    Publish(TwoFiles());
    orv::ScopedFileOps installed(failing);
    LogCapture log;
    auto d = Make();
    // Saving the server's manifest belongs to the load step, hence this status and no request for
    // a file.
    EXPECT_EQ(RunToEnd(d), S::LoadManifestFailed);
    EXPECT_TRUE(log.HasSubstring("[OrvAssetDownloader]:SaveRemoteProjectManifest path[" + failing.copy + "] error["));
    EXPECT_TRUE(FileHits().empty());
    EXPECT_EQ(OutsideTemp(), before);
  }
  {
    SCOPED_TRACE("the marks the check drops");
    Reset();
    BuiltContent built = Publish(TwoFiles());
    built.manifest.Details.Find("a.bin")->Status = 1;  // marked, but not on disk
    // This copy has the server's Hash, so the run keeps it and gets through the load step. The
    // check then drops the mark of the missing a.bin and has to save the copy, and that save fails
    // in the prepare step.
    WriteFile(temp() / "OrvProjectMainManifest.json", orv::WorkingCopyText(built.manifest));
    orv::ScopedFileOps installed(failing);
    LogCapture log;
    auto d = Make();
    EXPECT_EQ(RunToEnd(d), S::PrepareBeforeDownloadFailed);
    EXPECT_EQ(statuses,
              (std::vector<S>{S::LoadManifestBegin, S::PrepareBeforeDownloadBegin, S::PrepareBeforeDownloadFailed}));
    EXPECT_TRUE(FileHits().empty());
  }
}

}  // namespace
}  // namespace orv::test::update
