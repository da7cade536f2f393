/*
 * Drives an update run as a coroutine: fetch the server's manifest, prepare its working copy,
 * re-check earlier downloads, count what is missing, then download it with several tasks that
 * share one queue. A task takes a key from the front of m_ToDownloadFiles and puts it back when it
 * cannot finish it, so an empty queue after the last task means success. File work goes to
 * workers, which get a copy or a finished text of the manifest in use. Every run has its own stop
 * source, and m_RunInProgress keeps a new run waiting until the one before has ended.
 */
#include "update/OrvAssetDownloader.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>

#include "assets/ManifestParseError.h"
#include "assets/OrvAssetConsts.h"
#include "assets/OrvLogText.h"
#include "base/OrvLogHelper.h"
#include "base/OrvPathHelper.h"
#include "base/OrvRuntimeSettings.h"
#include "engine/time.h"
#include "update/AssetDownloadSteps.h"
#include "update/ManifestSignature.h"
#include "update/OrvAssetDownloaderManager.h"

namespace {

constexpr auto kOriginal = static_cast<std::int32_t>(OrvDownloadFileType::ORIGINAL);
constexpr auto kPackage = static_cast<std::int32_t>(OrvDownloadFileType::PACKAGE);

// The view points into bytes, so it must be copied before the vector goes away.
std::string_view BytesText(const std::vector<std::uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

// The counts are clamped because the run depends on them: without a task the queue would not
// drain, and a retry count of -1 becomes 0, which still means one attempt.
OrvAssetDownloader::OrvAssetDownloader(std::string remoteURL, int requestManifestTimeout, int downloadTimeout,
                                       std::string downloadFileManifestName, int downloadTaskCount, int retryTimes,
                                       StatusCallback statusCallback)
    : m_RemoteURL(std::move(remoteURL)),
      m_RequestManifestTimeOut(requestManifestTimeout),
      m_DownloadTimeout(downloadTimeout),
      m_ManifestName(std::move(downloadFileManifestName)),
      m_TaskCount(std::max(downloadTaskCount, 1)),
      m_RetryTimes(std::max(retryTimes, 0)),
      m_StatusCallback(std::move(statusCallback)) {
  // Files are made durable together, by the flush before each save of the marks.
  SetSyncEachFile(false);
}

OrvAssetDownloader::~OrvAssetDownloader() {
  if (m_DownloadBundlesCTS) m_DownloadBundlesCTS->request_stop();
}

std::shared_ptr<OrvAssetDownloader> OrvAssetDownloader::StartDownloadAssetBundles(
    std::string remoteURL, StatusCallback callback, int requestManifestTimeout, int downloadTimeout,
    std::string downloadFileManifestName, int downloadTaskCount, int retryTimes) {
  auto downloader = std::make_shared<OrvAssetDownloader>(std::move(remoteURL), requestManifestTimeout, downloadTimeout,
                                                         std::move(downloadFileManifestName), downloadTaskCount,
                                                         retryTimes, std::move(callback));
  // Handed to the manager before the run starts, so this has happened by the time the first status
  // is reported. The downloader must be owned by a shared_ptr, since StartDownload calls
  // shared_from_this.
  OrvAssetDownloaderManager::Instance()->AddDownloader(downloader);
  downloader->StartDownload();
  return downloader;
}

// Cancels the run in progress, if there is one, and starts another with a fresh stop source. The
// old coroutine holds its own pointer to the old source, so replacing the member does not take it
// away.
void OrvAssetDownloader::StartDownload() {
  CancelDownload();
  m_DownloadBundlesCTS = std::make_shared<std::stop_source>();
  engine::Detach(RunAsync(shared_from_this(), m_DownloadBundlesCTS));
}

// Only requests the stop; the tasks end later, at their own waits. Dropping the source makes a
// second call do nothing.
void OrvAssetDownloader::CancelDownload() {
  if (!m_DownloadBundlesCTS) return;
  orv::LogInfo(*this, [] { return std::string("CancelDownload with m_DownloadBundlesCTS"); });
  m_DownloadBundlesCTS->request_stop();
  m_DownloadBundlesCTS.reset();
}

// Stops the run a task belongs to, which need not be the current one: when run A is still winding
// down after B was started, a failure in A must not cancel B.
void OrvAssetDownloader::CancelRun(const RunSource& run) {
  if (run == m_DownloadBundlesCTS) {
    CancelDownload();
  } else {
    run->request_stop();
  }
}

// With 30 MiB counted, 10 MiB finished and another 10 MiB file half done, this gives 15 / 30 =
// 0.5. A total of 0 gives 0 instead of a division by zero, so a run with nothing to download stays
// at 0 even when it finishes.
float OrvAssetDownloader::Progress() const {
  if (m_ToDownloadTotalSize == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(AlreadyDownloadedSize()) / static_cast<double>(m_ToDownloadTotalSize));
}

std::int64_t OrvAssetDownloader::AlreadyDownloadedSize() const {
  std::int64_t size = m_DownloadedSize;
  if (!m_RemoteManifest) return size;
  for (const auto& slot : m_DownloadTaskInfos) {
    // A slot is null until its task first gets a key, and it outlives the task, so a stopped one
    // is skipped.
    if (!slot || !slot->IsRunning) continue;
    if (const OrvDownloadFileInfo* info = m_RemoteManifest->Details.Find(slot->DownloadingFile))
      size += static_cast<std::int64_t>(slot->DownloadingProgress * static_cast<float>(info->Size));
  }
  return size;
}

// Built on the first call and kept, so a later change of m_RelativeFolderPath has no effect on it.
// Jobs for a worker capture a copy of the string rather than this reference.
const std::string& OrvAssetDownloader::TempDataPath() {
  if (!m_TempDataPath)
    m_TempDataPath = OrvPathHelper::Combine(OrvAssetConsts::UpdateTemporaryDataPath(), m_RelativeFolderPath);
  return *m_TempDataPath;
}

const std::string& OrvAssetDownloader::UpdateDataPath() {
  if (!m_UpdateDataPath)
    m_UpdateDataPath = OrvPathHelper::Combine(OrvAssetConsts::UpdateDataPath(), m_RelativeFolderPath);
  return *m_UpdateDataPath;
}

void OrvAssetDownloader::SetStatus(OrvAssetDownloadStatus status) {
  // Set before the callback, so a script that reads the status from inside it sees the new one.
  m_Status = status;
  if (!m_StatusCallback) return;
  // The run has no caller to hand a script's error to; it is logged and the
  // run goes on, so it still reaches its final status.
  try {
    m_StatusCallback(status);
  } catch (const std::exception& e) {
    OrvLogHelper::LogError(*this, "StatusCallback status[" + std::string(OrvAssetDownloadStatusName(status)) +
                                      "] error[" + e.what() + "]");
  }
}

bool OrvAssetDownloader::AnyTaskRunning() const {
  return std::any_of(m_DownloadTaskInfos.begin(), m_DownloadTaskInfos.end(),
                     [](const auto& slot) { return slot && slot->IsRunning; });
}

engine::Task<void> OrvAssetDownloader::RunAsync(Self self, RunSource run) {
  // The run before this one ends first: it reports its final status once its
  // tasks have stopped.
  (void)self;
  while (m_RunInProgress) {
    co_await engine::NextFrameAsync();
    // A run cancelled while it waits leaves without reporting any status. When B and then C are
    // started during A, C's start cancels B, so only C goes on once A has ended.
    if (run->stop_requested()) co_return;
  }
  m_RunInProgress = true;
  const std::stop_token token = run->get_token();

  SetStatus(OrvAssetDownloadStatus::LoadManifestBegin);
  if (!co_await LoadManifestsAsync(token)) {
    // Cleared before the status is reported, so a callback that starts a new run does not find
    // this one still in progress.
    m_RunInProgress = false;
    SetStatus(OrvAssetDownloadStatus::LoadManifestFailed);
    co_return;
  }
  SetStatus(OrvAssetDownloadStatus::PrepareBeforeDownloadBegin);
  if (!co_await PrepareBeforeDownloadAsync()) {
    m_RunInProgress = false;
    SetStatus(OrvAssetDownloadStatus::PrepareBeforeDownloadFailed);
    co_return;
  }
  // Comes after the check, because a mark the check took back means that file has to be downloaded
  // again.
  CountToDownloadFiles();
  SetStatus(OrvAssetDownloadStatus::DownloadAssetsBegin);
  // Gets the stop source and not just a token, since a task that gives up on a file stops the
  // others through it.
  const bool downloaded = co_await DownloadFilesAsync(run);
  m_RunInProgress = false;
  SetStatus(downloaded ? OrvAssetDownloadStatus::DownloadFinished : OrvAssetDownloadStatus::DownloadAssetsFailed);
}

engine::Task<std::optional<std::string>> OrvAssetDownloader::FetchRemoteManifestTextAsync(std::stop_token token) {
  const std::string url = OrvPathHelper::Combine(m_RemoteURL, m_ManifestName);
  // Copied once, so the whole fetch works with one key even if the setting changes during a wait.
  // With a key set, a signature that cannot be fetched fails the step; there is no way back to the
  // unsigned branch.
  const std::string publicKey = OrvRuntimeSettings::updatePublicKey;
  try {
    if (publicKey.empty()) co_return co_await GetStringAsync(url, {}, token, m_RequestManifestTimeOut);
    // Signed: the exact bytes are checked before anything reads them.
    auto bytes = co_await GetBytesAsync(url, {}, token, m_RequestManifestTimeOut);
    if (!bytes) co_return std::nullopt;
    const std::string signatureUrl = url + std::string(orv::kManifestSignatureSuffix);
    auto signature = co_await GetBytesAsync(signatureUrl, {}, token, m_RequestManifestTimeOut);
    if (!signature) {
      OrvLogHelper::LogError(*this, "LoadRemoteProjectManifestAsync signature url[" + signatureUrl +
                                        "] error[the manifest's signature could not be fetched]");
      co_return std::nullopt;
    }
    if (auto problem = orv::ManifestSignatureProblem(publicKey, *bytes, *signature)) {
      OrvLogHelper::LogError(
          *this, "LoadRemoteProjectManifestAsync signature url[" + signatureUrl + "] error[" + *problem + "]");
      co_return std::nullopt;
    }
    co_return std::string(BytesText(*bytes));
  } catch (const engine::OperationCanceledError&) {
    // A cancelled fetch looks like a failed one to the caller, so the run ends with
    // LoadManifestFailed.
    co_return std::nullopt;
  }
}

// Gets both manifests ready, or returns false to end the run. The server's text is parsed and its
// paths are checked before anything is written to the working folder, and m_RemoteManifest is
// replaced only once the worker is done with the new one.
engine::Task<bool> OrvAssetDownloader::LoadManifestsAsync(std::stop_token token) {
  const std::optional<std::string> text = co_await FetchRemoteManifestTextAsync(token);
  if (!text) co_return false;
  if (text->empty()) {
    OrvLogHelper::LogError(*this, "LoadRemoteProjectManifestAsync url[" +
                                      OrvPathHelper::Combine(m_RemoteURL, m_ManifestName) +
                                      "] error[the manifest is empty]");
    co_return false;
  }
  std::shared_ptr<OrvDownloadFileManifest> remote;
  try {
    remote = std::make_shared<OrvDownloadFileManifest>(OrvDownloadFileManifest::FromJSON(*text));
  } catch (const orv::ManifestParseError& e) {
    OrvLogHelper::LogError(*this, std::string("LoadRemoteProjectManifestAsync parseJSON error[") + e.what() + "]");
    co_return false;
  }
  // Whoever answers the URL must not be able to write outside the folders.
  if (auto unsafe = remote->FindUnsafePath()) {
    OrvLogHelper::LogError(*this, "LoadRemoteProjectManifestAsync unsafe path error[" + *unsafe + "]");
    co_return false;
  }

  auto prepare = [this, remote, temp = TempDataPath(), name = m_ManifestName] {
    return orv::PrepareWorkingCopy(*this, remote, temp, name);
  };
  std::shared_ptr<OrvDownloadFileManifest> working = co_await engine::OnWorker(std::move(prepare));
  if (!working) co_return false;
  m_RemoteManifest = std::move(working);
  // The copy was either just read from the working folder or just written there, so memory and
  // disk agree.
  m_RemoteManifestChanged = false;

  m_CurrentManifest = orv::LoadCurrentManifest(
      *this, m_CurrentManifest, UpdateDataPath(),
      OrvPathHelper::Combine(OrvAssetConsts::OrvBundlesFolderName, m_RelativeFolderPath), m_ManifestName);
  if (!m_CurrentManifest) co_return false;
  // Must come before the count, which compares the two manifests: a file that was installed inside
  // a package then has an entry of its own to be found by.
  orv::FlattenInstalledPackages(*m_CurrentManifest);
  co_return true;
}

engine::Task<bool> OrvAssetDownloader::PrepareBeforeDownloadAsync() {
  struct Checked {
    std::shared_ptr<OrvDownloadFileManifest> manifest;
    std::optional<bool> changed;
  };
  // The check works on a copy, so the main thread never reads marks that a
  // worker is changing.
  // Captures are made from expressions, not from const locals: GCC 12 frees
  // a const local captured by a lambda in a co_await twice.
  auto check = [this, copy = std::make_shared<OrvDownloadFileManifest>(*m_RemoteManifest), temp = TempDataPath()] {
    return Checked{copy, orv::CheckEarlierDownloads(*this, *copy, temp)};
  };
  Checked checked = co_await engine::OnWorker(std::move(check));
  if (!checked.changed) co_return false;
  // The checked copy can replace the original as a whole because no download task runs yet that
  // could have set a mark in between.
  m_RemoteManifest = std::move(checked.manifest);
  if (*checked.changed) m_RemoteManifestChanged = true;
  // Saved before any download, so a mark that was taken back does not return with the next run.
  // SaveWorkingCopy without a file system flush is enough here, since the check only removes marks
  // and adds none.
  if (m_RemoteManifestChanged) {
    auto save = [this, snapshot = std::make_shared<OrvDownloadFileManifest>(*m_RemoteManifest),
                 path = OrvPathHelper::Combine(TempDataPath(), m_ManifestName)] {
      return orv::SaveWorkingCopy(*this, *snapshot, path);
    };
    const bool saved = co_await engine::OnWorker(std::move(save));
    if (!saved) co_return false;
    m_RemoteManifestChanged = false;
  }
  co_return true;
}

void OrvAssetDownloader::CountToDownloadFiles() {
  orv::CountToDownloadFiles(*m_RemoteManifest, *m_CurrentManifest, m_ToDownloadFiles, m_ToDownloadTotalSize);
}

// An error while reading the free space counts as no room. After false no task starts, the queue
// stays full and the run ends with DownloadAssetsFailed.
bool OrvAssetDownloader::HasRoomFor(const std::deque<std::string>& keys) {
  const std::uint64_t needed = orv::BytesToWrite(*m_RemoteManifest, keys);
  std::error_code ec;
  const std::filesystem::space_info space = std::filesystem::space(TempDataPath(), ec);
  if (ec) {
    OrvLogHelper::LogError(
        *this, "DownloadFilesAsync CheckFreeSpace path[" + TempDataPath() + "] error[" + ec.message() + "]");
    return false;
  }
  // available is the space an ordinary process may use, which can be less than the file system's
  // free space.
  if (needed <= space.available) return true;
  OrvLogHelper::LogError(*this, "DownloadFilesAsync CheckFreeSpace path[" + TempDataPath() + "] needed[" +
                                    std::to_string(needed) + "] available[" + std::to_string(space.available) +
                                    "] error[not enough free space]");
  return false;
}

engine::Task<void> OrvAssetDownloader::SaveWorkingCopyIfChangedAsync(bool last) {
  if (!m_RemoteManifestChanged) co_return;
  // A player that runs frames faster than real time would otherwise write
  // the whole manifest, with a flush of the file system, every few frames.
  const auto now = std::chrono::steady_clock::now();
  if (!last && now - m_LastMarksSave < WorkingCopyMinSaveGap) co_return;
  // Set before the write, so a failed save also waits for the gap before the next try. The changed
  // flag is cleared before the wait for the same reason of order: a task that finishes a file
  // during the write sets it again, while clearing it afterwards would lose that mark.
  m_LastMarksSave = now;
  m_RemoteManifestChanged = false;
  // The text is made here, where the marks change; the durable write (with
  // its fsyncs) runs on a worker.
  auto save = [this, text = orv::WorkingCopyText(*m_RemoteManifest),
               path = OrvPathHelper::Combine(TempDataPath(), m_ManifestName)] {
    return orv::SaveWorkingCopyAfterFiles(*this, text, path);
  };
  const bool saved = co_await engine::OnWorker(std::move(save));
  // Not saved: tried again at the next poll; the files are on disk either way.
  if (!saved) m_RemoteManifestChanged = true;
}

// Sweeps leftovers, starts the tasks, then saves the marks at intervals until the last task has
// stopped. With an empty queue only the sweep runs and the result is true.
engine::Task<bool> OrvAssetDownloader::DownloadFilesAsync(RunSource run) {
  bool result = true;
  // Partial files of keys this run will not fetch (left by an earlier run
  // whose keys have left the manifest or are whole now) would otherwise be
  // moved into the update folder with the whole ones.
  // The records it leaves are all this run's downloads may resume from, so
  // the others need not look for one.
  auto sweep = [this, owned = orv::PartialFilesOf(*m_RemoteManifest, m_ToDownloadFiles, m_RemoteURL, TempDataPath()),
                folder = TempDataPath()] {
    orv::KeptRecords kept;
    orv::RemoveLeftoverPartialFiles(*this, folder, owned, &kept);
    std::optional<std::unordered_set<std::string>> records;
    // No set at all means the records are not known, which differs from an empty set, meaning
    // there are none. After an incomplete listing only the first is true.
    if (!kept.complete) return records;
    records.emplace();
    for (const std::string& record : kept.paths) records->insert(OrvPathHelper::Combine(folder, record));
    return records;
  };
  SetKnownRecords(co_await engine::OnWorker(std::move(sweep)));
  if (!m_ToDownloadFiles.empty()) {
    m_DownloadedSize = 0;
    m_DownloadedFiles.clear();
    // Sized once and kept for later runs of this downloader, so the slots and their FinishedCount
    // carry over, and the vector does not move while a task refers to an element.
    if (m_DownloadTaskInfos.empty()) m_DownloadTaskInfos.resize(static_cast<std::size_t>(m_TaskCount));
    // A cancellation since the manifest arrived ends the run before any task.
    if (!run->stop_requested() && HasRoomFor(m_ToDownloadFiles)) {
      // The loop below ends at once when no slot reads IsRunning, so it relies on Detach running
      // each task up to its first wait.
      for (int taskId = 0; taskId < m_TaskCount; ++taskId)
        engine::Detach(
            StartDownloadFileTask(shared_from_this(), taskId, m_RemoteURL, m_DownloadTimeout, run, m_RetryTimes));
    }
    m_LastMarksSave = std::chrono::steady_clock::now();
    while (AnyTaskRunning()) {
      co_await SaveWorkingCopyIfChangedAsync(false);
      // A cancelled run polls every frame until its tasks have stopped; the
      // wait also ends when the last task does, so the run ends in that frame.
      if (run->stop_requested()) {
        co_await engine::NextFrameAsync();
      } else {
        // This interval is in engine time, while the least gap between saves is in real time; a
        // save needs both to have passed. The 1e-9 lets a frame that lands on the deadline count
        // despite rounding.
        const double until = engine::Time::timeAsDouble() + WorkingCopySaveInterval;
        auto pollOver = [this, until, token = run->get_token()] {
          return token.stop_requested() || !AnyTaskRunning() || engine::Time::timeAsDouble() + 1e-9 >= until;
        };
        engine::WaitUntilAsync pollWait(std::move(pollOver));
        co_await pollWait;
      }
    }
    // Runs after a cancelled or failed run too, so files that did finish keep their marks for the
    // next one.
    co_await SaveWorkingCopyIfChangedAsync(true);
    // Of 3 keys with 2 downloaded and 1 cancelled, the cancelled one is back in the queue, so the
    // result is false.
    result = m_ToDownloadFiles.empty();
  }
  SetKnownRecords(std::nullopt);
  orv::LogInfo(*this, [&] {
    return "DownloadFilesAsync result[" + std::string(orv::BoolText(result)) + "] m_ToDownloadFiles.Count[" +
           std::to_string(m_ToDownloadFiles.size()) + "]";
  });
  co_return result;
}

engine::Task<void> OrvAssetDownloader::StartDownloadFileTask(Self self, int taskId, std::string remoteURL, int timeout,
                                                             RunSource run, int retryTimes) {
  // With 3 downloads under way and 5 tasks, the last two find the queue empty and leave without
  // touching their slots.
  if (m_ToDownloadFiles.empty()) co_return;
  const std::string id = std::to_string(taskId);
  orv::LogInfo(*this, [&] { return "StartDownloadFileTask taskId[" + id + "]"; });
  auto& slotRef = m_DownloadTaskInfos[static_cast<std::size_t>(taskId)];
  if (!slotRef) {
    slotRef = std::make_shared<DownloadTaskInfo>();
    slotRef->TaskId = taskId;
  }
  // An own reference, shared with the progress receiver, so a late report still has a slot to
  // write to.
  const std::shared_ptr<DownloadTaskInfo> slot = slotRef;
  slot->IsRunning = true;
  const OrvProgressReceiver receiver = [slot](float progress) { slot->DownloadingProgress = progress; };
  const std::stop_token token = run->get_token();

  while (!m_ToDownloadFiles.empty()) {
    // Taken out before the first wait, so no two tasks get the same key. A key without a manifest
    // entry is dropped, not put back.
    std::string key = std::move(m_ToDownloadFiles.front());
    m_ToDownloadFiles.pop_front();
    const OrvDownloadFileInfo* found = m_RemoteManifest->Details.Find(key);
    if (!found) continue;
    // Copied, so that no pointer into Details is held across the waits below; the entry is looked
    // up again when it is marked.
    const OrvDownloadFileInfo info = *found;
    bool stop = false;
    // A retryTimes of 2 gives attempts 1, 2 and 3: the third fails the test 3 < 3 and the task
    // gives up.
    for (int attempt = 1;; ++attempt) {
      const std::string url = OrvPathHelper::Combine(remoteURL, key);
      slot->DownloadingFile = key;
      // Each attempt starts from zero, so the run's progress can drop by what the failed attempt
      // had reached.
      slot->DownloadingProgress = 0.0f;
      orv::LogInfo(*this, [&] {
        return "StartDownloadFileTask start taskId[" + id + "] toDownloadFileName[" + key + "] status[NotStarted]";
      });
      // An entry of neither type keeps this value and so takes the failure path.
      OrvFileDownloadStatus status = OrvFileDownloadStatus::WebRequestFailed;
      if (info.Type == kOriginal) {
        status = co_await DownloadFileAndValidateMD5Async(url, OrvPathHelper::Combine(TempDataPath(), key),
                                                          info.Hash.value_or(""), receiver, token, timeout,
                                                          info.SHA256.value_or(""));
      } else if (info.Type == kPackage) {
        // A package gets the folder instead of a target file, because its files are unpacked below
        // it.
        status = co_await DownloadPackageValidateMD5AndExtractFilesAsync(
            url, TempDataPath(), info.Hash.value_or(""), receiver, token, timeout, info.SHA256.value_or(""));
      }
      orv::LogInfo(*this, [&] {
        return "StartDownloadFileTask result taskId[" + id + "] toDownloadFileName[" + key + "] status[" +
               std::string(OrvFileDownloadStatusName(status)) + "]";
      });
      if (status == OrvFileDownloadStatus::Success) {
        ++slot->FinishedCount;
        m_DownloadedFiles.insert(key);
        // There is no wait between this and the slot's next key or its clearing, so
        // AlreadyDownloadedSize does not count the file twice.
        m_DownloadedSize += info.Size;
        if (OrvDownloadFileInfo* entry = m_RemoteManifest->Details.Find(key))
          entry->Status = static_cast<std::int32_t>(OrvDownloadFileStatus::DOWNLOADED);
        // The mark is only in memory until the next save; a kill before that costs another
        // download of this file.
        m_RemoteManifestChanged = true;
        break;
      }
      if (status == OrvFileDownloadStatus::WebRequestCanceled) {
        orv::LogInfo(*this, [&] { return "StartDownloadFileTask canceled taskId[" + id + "]"; });
        // Put back without a retry or an error line: the stop came from outside this download.
        m_ToDownloadFiles.push_back(key);
        stop = true;
        break;
      }
      if (attempt < retryTimes + 1) continue;
      OrvLogHelper::LogError(
          *this, "StartDownloadFileTask taskId[" + id + "] download toDownloadFileName[" + key + "] failed");
      m_ToDownloadFiles.push_back(key);
      // One file that is out of attempts ends the whole run. The key is back in the queue first,
      // so the result is already a failure when the other tasks see the stop.
      CancelRun(run);
      stop = true;
      break;
    }
    if (stop) break;
  }

  slot->DownloadingFile.clear();
  slot->DownloadingProgress = 0.0f;
  // AnyTaskRunning reads this flag: the last slot to clear it ends the polling in
  // DownloadFilesAsync.
  slot->IsRunning = false;
  orv::LogInfo(*this, [&] {
    return "StartDownloadFileTask over taskId[" + id + "] finishedCount[" + std::to_string(slot->FinishedCount) +
           "] remainingCount[" + std::to_string(m_ToDownloadFiles.size()) + "]";
  });
  (void)self;
}
