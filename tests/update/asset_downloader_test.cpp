// OrvAssetDownloader's main paths against our HTTP server: a whole update,
// the count against the installed files, resumption by file, the counters,
// retries, several tasks, restarts, and the manager.

#include <gtest/gtest.h>

#include <algorithm>

#include "base/OrvLogHelper.h"
#include "engine/destroy.h"
#include "engine/game_object.h"
#include "engine/scene_manager.h"
#include "update/AssetDownloadSteps.h"
#include "update/OrvAssetDownloaderManager.h"
#include "update_fixture.h"

namespace orv::test::update {
namespace {

namespace fs = std::filesystem;
using S = OrvAssetDownloadStatus;
using Statuses = std::vector<OrvAssetDownloadStatus>;
using Fault = FaultHttpServer::Fault;

// A run that succeeds reports these four in this order, one Begin per step and then the final
// status. Tests compare the whole list, so a repeated, missing or extra status fails them as well.
const Statuses kFinished = {S::LoadManifestBegin, S::PrepareBeforeDownloadBegin, S::DownloadAssetsBegin,
                            S::DownloadFinished};
// The Status value that marks a manifest entry as downloaded in the working copy. The next run of
// the same revision skips an entry that carries it, provided the file on disk still matches.
constexpr int kDownloaded = 1;

// Gives three plain files and one archive that holds two more. The manifest therefore lists four
// downloads although five files land on disk, which is where the expected count of 4 comes from.
ServerContent Sample() {
  ServerContent c;
  c.files = {{"a.bundle", Pattern(5000, 1)}, {"dir/b.bundle", Pattern(70000, 2)}, {"c.txt", "small"}};
  c.packages = {{"pack/p.zip", {{"p/x.txt", Pattern(3000, 3)}, {"p/deep/y.bin", Pattern(9000, 4)}}}};
  return c;
}

std::size_t HitCount(const FaultHttpServer& server, const std::string& key) {
  return server.HitsOf("/up/" + key).size();
}

TEST_F(UpdateFlowTest, AWholeUpdateLandsInTheTemporaryFolderWithItsMarks) {
  const ServerContent content = Sample();
  const BuiltContent built = Publish(content);
  WriteFile(updates() / "kept.txt", "installed before");
  const auto before = OutsideTemp();
  auto d = Make();
  EXPECT_EQ(d->Status(), S::None);
  EXPECT_EQ(RunToEnd(d), S::DownloadFinished);
  EXPECT_EQ(statuses, kFinished);
  for (const auto& [key, bytes] : content.files) EXPECT_EQ(ReadFile(temp() / key), bytes) << key;
  for (const auto& [path, bytes] : content.packages.at("pack/p.zip")) EXPECT_EQ(ReadFile(temp() / path), bytes);
  EXPECT_FALSE(fs::exists(temp() / "pack/p.zip")) << "an archive is extracted, never kept";
  const std::string copy = ReadFile(temp() / "OrvProjectMainManifest.json");
  EXPECT_TRUE(copy.starts_with("\xEF\xBB\xBF"));
  for (const auto& [key, info] : WorkingCopy().Details) EXPECT_EQ(info.Status, kDownloaded) << key;
  std::int64_t total = 0;
  for (const auto& [key, info] : built.manifest.Details) total += info.Size;
  EXPECT_EQ(d->ToDownloadTotalSize(), total);
  EXPECT_EQ(d->AlreadyDownloadedSize(), total);
  EXPECT_EQ(d->AlreadyDownloadedCount(), 4);
  // This counter is what still waits in the queue, so it falls to 0 while the count of finished
  // downloads rises to 4.
  EXPECT_EQ(d->ToDownloadTotalCount(), 0);
  EXPECT_FLOAT_EQ(d->Progress(), 1.0f);
  EXPECT_EQ(OutsideTemp(), before) << "nothing is written outside the temporary folder";
  // Every file is fetched once; with the files in place the next run fetches nothing.
  for (const auto& [key, info] : built.manifest.Details) EXPECT_EQ(HitCount(server, key), 1u) << key;
  // The same object can run again after a final status. Its second run asks for the manifest,
  // finds marks and files in place and has nothing left to fetch.
  server.ClearHits();
  EXPECT_EQ(RunToEnd(d), S::DownloadFinished);
  EXPECT_EQ(server.Hits().size(), 1u) << "only the manifest";
}

TEST_F(UpdateFlowTest, WhatIsInstalledAlreadyIsNotCounted) {
  ServerContent content = Sample();
  const BuiltContent built = Publish(content);
  // The update folder holds the same files (as the moved working copy lists them).
  auto installed = built.manifest;
  // Works on a copy, because flattening changes the manifest it is given and the size of the
  // archive is read from the untouched built.manifest further down.
  orv::FlattenInstalledPackages(installed);
  // Only the manifest is written, none of the files it lists: what counts as installed is decided
  // by comparing the two manifests, without a look at the files themselves.
  WriteFile(updates() / "OrvProjectMainManifest.json", orv::WorkingCopyText(installed));
  auto d = Make();
  EXPECT_EQ(RunToEnd(d), S::DownloadFinished);
  EXPECT_EQ(statuses, kFinished);
  EXPECT_EQ(d->ToDownloadTotalSize(), 0);
  // With a total of 0 bytes progress stays at 0 instead of jumping to 1, so a caller has to take
  // the end of such a run from its status.
  EXPECT_EQ(d->Progress(), 0.0f);
  EXPECT_EQ(server.Hits().size(), 1u);

  // One file inside the package of another size: the package alone comes again, counted with its own size.
  auto changed = installed;
  // (The installed package's list is what flattening puts in Details.)
  changed.Packages.Find("pack/p.zip")->at(0).Size += 1;
  // And an installed MD5 text in upper case still matches.
  std::string& hash = *changed.Details.Find("a.bundle")->Hash;
  // The reference points into changed, so the upper-case text is what gets written below.
  std::transform(hash.begin(), hash.end(), hash.begin(), ::toupper);
  WriteFile(updates() / "OrvProjectMainManifest.json", orv::WorkingCopyText(changed));
  fs::remove_all(temp());
  server.ClearHits();
  EXPECT_EQ(RunToEnd(d), S::DownloadFinished);
  // One byte of difference in one inner file costs the whole archive: the total is the archive's
  // size from the server's manifest, and the count is 1 for the package, not 2 for its files.
  EXPECT_EQ(d->ToDownloadTotalSize(), built.manifest.Details.Find("pack/p.zip")->Size);
  EXPECT_EQ(d->AlreadyDownloadedCount(), 1);
  EXPECT_EQ(HitCount(server, "pack/p.zip"), 1u);
  EXPECT_EQ(HitCount(server, "a.bundle"), 0u);
}

TEST_F(UpdateFlowTest, AnInterruptedUpdateResumesFileByFileAndANewRevisionDropsEveryMark) {
  ServerContent content;
  for (int i = 0; i < 5; ++i) content.files["f" + std::to_string(i)] = Pattern(4000 + i, i);
  BuiltContent built = Publish(content);
  // An earlier run of this revision finished f0..f2; f2 was changed on disk since.
  auto marked = built.manifest;
  for (int i = 0; i < 3; ++i) {
    const std::string key = "f" + std::to_string(i);
    marked.Details.Find(key)->Status = kDownloaded;
    WriteFile(temp() / key, content.files[key]);
  }
  // The replacement has the same 4002 bytes (4000 + 2) as the real f2 and differs only in content.
  // A check by size would let it pass, so the content of a marked file has to be compared too.
  WriteFile(temp() / "f2", Pattern(4002, 9));
  WriteFile(temp() / "OrvProjectMainManifest.json", orv::WorkingCopyText(marked));
  auto d = Make();
  EXPECT_EQ(RunToEnd(d), S::DownloadFinished);
  EXPECT_EQ(d->AlreadyDownloadedCount(), 3) << "f2, f3 and f4";
  EXPECT_EQ(HitCount(server, "f0") + HitCount(server, "f1"), 0u);
  EXPECT_EQ(HitCount(server, "f2"), 1u);
  EXPECT_EQ(ReadFile(temp() / "f2"), content.files["f2"]);

  // A new Hash on the server: the working copy is replaced, every file comes again.
  content.hash = "rev-2";
  // The bodies are the same and all five files lie whole on disk, so the new Hash alone makes the
  // count 5: marks belong to one revision.
  Publish(content);
  server.ClearHits();
  EXPECT_EQ(RunToEnd(d), S::DownloadFinished);
  EXPECT_EQ(d->AlreadyDownloadedCount(), 5);
  EXPECT_EQ(WorkingCopy().Hash, "rev-2");
}

TEST_F(UpdateFlowTest, TheRetryOfABodyCutOffInTheSameRunResumesFromItsRecord) {
  ServerContent content;
  content.files = {{"a.bin", Pattern(300000, 1)}, {"b.bin", Pattern(2000, 2)}};
  Publish(content);
  server.Set("/up/a.bin",
             {.body = content.files["a.bin"], .fault = Fault::DropMidBody, .faultAt = 150000, .faultTimes = 1});
  // One task and one retry. The fault is used up by the first request, so the second attempt gets
  // its reply undisturbed.
  auto d = Make(1, 1);
  EXPECT_EQ(RunToEnd(d), S::DownloadFinished);
  const auto hits = server.HitsOf("/up/a.bin");
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[1].status, 206) << "the record the first attempt saved is found by the second";
  EXPECT_EQ(ReadFile(temp() / "a.bin"), content.files["a.bin"]);
  EXPECT_FALSE(fs::exists(temp() / "a.bin.orvpart.resume"));
}

TEST_F(UpdateFlowTest, PartialFilesThatNoDownloadOfTheRunResumesAreRemovedBeforeItsTasksStart) {
  ServerContent content;
  content.files = {{"a.bin", Pattern(300000, 1)}, {"b.bin", Pattern(2000, 2)}};
  content.packages = {{"p.zip", {{"p/x.txt", Pattern(3000, 3)}}}};
  Publish(content);
  // A run cut off in a.bin keeps its partial file for the next run.
  server.Set("/up/a.bin",
             {.body = content.files["a.bin"], .fault = Fault::DropMidBody, .faultAt = 150000, .faultTimes = 1});
  // No retry here: the single cut request ends the run as failed and leaves the partial file in
  // place for the second run.
  auto d = Make(1, 0);
  EXPECT_EQ(RunToEnd(d), S::DownloadAssetsFailed);
  ASSERT_TRUE(fs::exists(temp() / "a.bin.orvpart"));
  // Earlier runs left partial files of keys that have left the manifest since.
  const std::string oldArchive =
      fs::path(OrvFileDownloader::PackageTempPathOf(BaseUrl() + "/old.zip", temp().string())).filename().string();
  const std::vector<std::string> leftovers = {"gone.bin.orvpart", "gone.bin.orvpart.resume", "dir/c.bin.orvpart",
                                              oldArchive,         oldArchive + ".resume",    "p/y.txt.orvextract"};
  for (const std::string& name : leftovers) WriteFile(temp() / name, "stale");

  // The flag is static and shared by the whole process, so it is raised for this one run and
  // lowered again straight after.
  OrvLogHelper::s_EnableLogWarning = true;
  LogCapture log;
  EXPECT_EQ(RunToEnd(d), S::DownloadFinished);
  OrvLogHelper::s_EnableLogWarning = false;
  for (const std::string& name : leftovers) {
    EXPECT_FALSE(fs::exists(temp() / name)) << name;
    EXPECT_TRUE(log.Has(
        engine::LogLevel::Warning,
        "[OrvAssetDownloader]:DownloadFilesAsync RemoveLeftoverPartialFile path[" + (temp() / name).string() + "]"))
        << name;
  }
  // As many warnings as leftovers means that a.bin's own partial file was not reported as removed.
  EXPECT_EQ(log.Warnings().size(), leftovers.size());
  EXPECT_EQ(server.HitsOf("/up/a.bin").back().status, 206) << "the run's own partial file is resumed";
  // What an install would move: whole files and the working copy only.
  std::map<std::string, std::string> whole = {{"a.bin", content.files["a.bin"]},
                                              {"b.bin", content.files["b.bin"]},
                                              {"dir", "D"},
                                              {"p", "D"},
                                              {"p/x.txt", content.packages["p.zip"]["p/x.txt"]}};
  // Snapshot gives "D" for a folder. "dir" is still expected although its only file was a
  // leftover: the clean-up removes files and leaves emptied folders.
  auto left = Snapshot(temp());
  left.erase("OrvProjectMainManifest.json");
  EXPECT_EQ(left, whole);
}

TEST_F(UpdateFlowTest, AFileThatNeverMatchesIsTriedRetryTimesPlusOneAndStopsTheRun) {
  ServerContent content;
  content.files = {{"bad.bin", Pattern(20000, 1)}, {"good.bin", Pattern(100, 2)}};
  Publish(content);
  server.Set("/up/bad.bin", {.body = content.files["bad.bin"], .fault = Fault::CorruptBytes, .faultAt = 10});
  LogCapture log;
  // With one task the order is fixed: bad.bin goes first, fails on 1 + 1 attempts and returns to
  // the end of the queue behind good.bin, which was not started. That is why the queue reads
  // good.bin, bad.bin afterwards.
  auto d = Make(1, 1);
  EXPECT_EQ(RunToEnd(d), S::DownloadAssetsFailed);
  EXPECT_EQ(HitCount(server, "bad.bin"), 2u);
  EXPECT_EQ(HitCount(server, "good.bin"), 0u) << "the run stops at the failed file";
  EXPECT_EQ(d->ToDownloadFiles(), (std::deque<std::string>{"good.bin", "bad.bin"}));
  EXPECT_FALSE(fs::exists(temp() / "bad.bin"));
  EXPECT_TRUE(
      log.Has(engine::LogLevel::Error,
              "[OrvAssetDownloader]:StartDownloadFileTask taskId[0] download toDownloadFileName[bad.bin] failed"));

  // With retries 0 it is tried once; a server that mends itself lets a restart finish.
  server.ClearHits();
  auto once = Make(1, 0);
  EXPECT_EQ(RunToEnd(once), S::DownloadAssetsFailed);
  EXPECT_EQ(HitCount(server, "bad.bin"), 1u);
  server.Serve("/up/bad.bin", content.files["bad.bin"]);
  EXPECT_EQ(RunToEnd(once), S::DownloadFinished);
  EXPECT_EQ(once->ToDownloadTotalCount(), 0);
}

TEST_F(UpdateFlowTest, EveryTaskSlotRunsAndProgressIsReadFromTheRunningSlots) {
  ServerContent content;
  for (int i = 0; i < 6; ++i) content.files["f" + std::to_string(i)] = Pattern(60000, i);
  Publish(content);
  // At 8000 bytes per 5 ms a file of 60000 bytes takes 8 pieces and about 40 ms, long enough for
  // the polling below to see downloads in progress.
  for (int i = 0; i < 6; ++i)
    server.Set("/up/f" + std::to_string(i), {.body = content.files["f" + std::to_string(i)],
                                             .fault = Fault::SlowDrip,
                                             .dripBytes = 8000,
                                             .dripDelay = std::chrono::milliseconds(5)});
  auto d = Make(3);
  std::size_t mostRunning = 0;
  bool partialSeen = false;
  statuses.clear();
  d->StartDownload();
  ASSERT_TRUE(PlayUntil([&] {
    const auto running = std::count_if(d->DownloadTaskInfos().begin(), d->DownloadTaskInfos().end(),
                                       [](const auto& slot) { return slot && slot->IsRunning; });
    mostRunning = std::max(mostRunning, static_cast<std::size_t>(running));
    const float p = d->Progress();
    EXPECT_GE(p, 0.0f);
    EXPECT_LE(p, 1.0f);
    // All files have 60000 bytes, so finished ones add up to a multiple of that. A remainder, such
    // as 68000 % 60000 = 8000, can come only from the bytes of a file still running.
    if (p > 0.0f && p < 1.0f && d->AlreadyDownloadedSize() % 60000 != 0) partialSeen = true;
    return !statuses.empty() && IsFinal(statuses.back());
  }));
  EXPECT_EQ(statuses.back(), S::DownloadFinished);
  EXPECT_EQ(mostRunning, 3u);
  EXPECT_TRUE(partialSeen) << "a running file counts with its progress";
  ASSERT_EQ(d->DownloadTaskInfos().size(), 3u);
  int finished = 0;
  for (const auto& slot : d->DownloadTaskInfos()) {
    EXPECT_FALSE(slot->IsRunning);
    EXPECT_EQ(slot->DownloadingFile, "");
    finished += slot->FinishedCount;
  }
  EXPECT_EQ(finished, 6);
}

TEST_F(UpdateFlowTest, StartDownloadDuringARunLetsTheOldRunEndFirst) {
  ServerContent content;
  for (int i = 0; i < 4; ++i) content.files["f" + std::to_string(i)] = Pattern(50000, i);
  Publish(content);
  // With faultTimes 1 only the first request for each file is slow. The old run drips at 2000
  // bytes per 10 ms and is caught in the middle; a file it had begun comes at full speed in the
  // new run.
  for (int i = 0; i < 4; ++i)
    server.Set("/up/f" + std::to_string(i), {.body = content.files["f" + std::to_string(i)],
                                             .fault = Fault::SlowDrip,
                                             .faultTimes = 1,
                                             .dripBytes = 2000,
                                             .dripDelay = std::chrono::milliseconds(10)});
  auto d = Make();
  statuses.clear();
  d->StartDownload();
  ASSERT_TRUE(PlayUntil([&] { return d->AlreadyDownloadedSize() > 0; }));
  const auto running = [&] {
    return std::any_of(d->DownloadTaskInfos().begin(), d->DownloadTaskInfos().end(),
                       [](const auto& slot) { return slot && slot->IsRunning; });
  };
  ASSERT_TRUE(running());
  d->StartDownload();
  // The new run's first status comes only after the old run's final one,
  // and by then no task of the old run is running.
  bool tasksWhenRestarted = true;
  // tasksWhenRestarted starts as true and is overwritten only when a LoadManifestBegin arrives, so
  // the test also fails if the callback misses the new run.
  onStatus = [&](OrvAssetDownloadStatus s) {
    if (s == S::LoadManifestBegin) tasksWhenRestarted = running();
  };
  // The old run ends after four statuses with a final one. Waiting for at least five keeps that
  // one from being taken for the end of the new run.
  ASSERT_TRUE(PlayUntil([&] { return statuses.size() >= 5 && IsFinal(statuses.back()); }));
  EXPECT_EQ(statuses, (Statuses{S::LoadManifestBegin, S::PrepareBeforeDownloadBegin, S::DownloadAssetsBegin,
                                S::DownloadAssetsFailed, S::LoadManifestBegin, S::PrepareBeforeDownloadBegin,
                                S::DownloadAssetsBegin, S::DownloadFinished}));
  EXPECT_FALSE(tasksWhenRestarted);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(ReadFile(temp() / ("f" + std::to_string(i))), content.files["f" + std::to_string(i)]);
}

TEST_F(UpdateFlowTest, AStatusCallbackThatThrowsIsLoggedAndTheRunStillEnds) {
  Publish(Sample());
  auto d = Make();
  // The throw comes at the second of four statuses; the run has to catch it, log it and still go
  // on to its last step.
  onStatus = [](OrvAssetDownloadStatus s) {
    if (s == S::PrepareBeforeDownloadBegin) throw std::runtime_error("script error in the callback");
  };
  LogCapture log;
  EXPECT_EQ(RunToEnd(d), S::DownloadFinished);
  EXPECT_TRUE(
      log.Has(engine::LogLevel::Error,
              "[OrvAssetDownloader]:StatusCallback status[PrepareBeforeDownloadBegin] error[script error in the "
              "callback]"));
}

TEST_F(UpdateFlowTest, TheManagerKeepsOneEntryPerIdAndCancelsEveryRunWhenItsObjectGoes) {
  ServerContent content;
  content.files = {{"slow.bin", Pattern(400000, 1)}};
  Publish(content);
  // 400000 bytes at 1000 per 20 ms need about 8 seconds, so the run is still busy during the
  // checks and is ended by the cancel.
  server.Set("/up/slow.bin", {.body = content.files["slow.bin"],
                              .fault = Fault::SlowDrip,
                              .dripBytes = 1000,
                              .dripDelay = std::chrono::milliseconds(20)});
  statuses.clear();
  auto d = OrvAssetDownloader::StartDownloadAssetBundles(BaseUrl(), [this](S s) { statuses.push_back(s); });
  EXPECT_EQ(statuses, Statuses{S::LoadManifestBegin}) << "the run begins inside the call";
  auto manager = OrvAssetDownloaderManager::Instance();
  EXPECT_EQ(manager, OrvAssetDownloaderManager::Instance());
  EXPECT_EQ(manager->gameObject()->scene(), engine::SceneManager::PersistentScene());
  EXPECT_EQ(manager->GetDownloader(d->InstanceId()), d);
  EXPECT_EQ(manager->GetDownloader(d->InstanceId() + 1000), nullptr);
  // StartDownloadAssetBundles has registered it already. Adding it a second time leaves the count
  // at 1, because entries are kept by id.
  manager->AddDownloader(d);
  EXPECT_EQ(manager->DownloaderCount(), 1u);
  auto other = Make();
  EXPECT_EQ(other->InstanceId(), d->InstanceId() + 1);

  ASSERT_TRUE(PlayUntil([&] { return d->AlreadyDownloadedSize() > 0; }));
  // The test does not cancel d itself: destroying the manager's object does, and the run then
  // reports its end while further frames are played.
  engine::Destroy(manager->gameObject());
  ASSERT_TRUE(PlayUntilFinal());
  EXPECT_EQ(statuses.back(), S::DownloadAssetsFailed);
  EXPECT_FALSE(fs::exists(temp() / "slow.bin"));
  EXPECT_NE(OrvAssetDownloaderManager::Instance(), manager) << "a new manager replaces the destroyed one";
}

TEST_F(UpdateFlowTest, QuittingTheAppCancelsTheRuns) {
  ServerContent content;
  content.files = {{"slow.bin", Pattern(300000, 1)}};
  Publish(content);
  server.Set("/up/slow.bin", {.body = content.files["slow.bin"],
                              .fault = Fault::SlowDrip,
                              .dripBytes = 1000,
                              .dripDelay = std::chrono::milliseconds(20)});
  auto d = OrvAssetDownloader::StartDownloadAssetBundles(BaseUrl(), [this](S s) { statuses.push_back(s); });
  ASSERT_TRUE(PlayUntil([&] { return d->AlreadyDownloadedSize() > 0; }));
  OrvLogHelper::s_EnableLog = true;
  LogCapture log;
  // The log lines are looked for right after this call, with no frame played in between, so the
  // cancel has to happen inside Quit.
  player->Quit();
  OrvLogHelper::s_EnableLog = false;
  EXPECT_TRUE(log.Has(engine::LogLevel::Info, "[OrvAssetDownloaderManager]:ClearAllDownloaders"));
  EXPECT_TRUE(log.Has(engine::LogLevel::Info, "[OrvAssetDownloader]:CancelDownload with m_DownloadBundlesCTS"));
}

}  // namespace
}  // namespace orv::test::update
