#pragma once
// One hot update: fetches the server's file manifest, compares it with what
// the update folder (or the app package) holds, downloads every changed file
// and zip package into the temporary update folder with a few parallel tasks,
// each checked against its MD5 (and SHA-256 when the manifest has one), and
// remembers per file what is done, so an interrupted update resumes file by
// file. Progress goes to scripts through the status callback and read-only
// counters. Moving the temporary folder's content into the update folder is
// the caller's step (the journalled OrvFileHelper operations).
//
// A run: LoadManifestBegin -> (LoadManifestFailed | PrepareBeforeDownloadBegin
// -> (PrepareBeforeDownloadFailed | DownloadAssetsBegin -> (DownloadFinished |
// DownloadAssetsFailed))). Every run ends with one of the final values.
//
// Threads: every field changes on the main thread; the working-copy step and
// the check of earlier downloads run on the worker pool, on copies that come
// back to the main thread. A run keeps its downloader alive until it ends.
//
// StartDownload during a run cancels that run; the new run begins only once
// the old one has reported its final status and its tasks have ended, so two
// runs never share the fields. A run cancelled before it began ends without
// a status.
//
// When OrvRuntimeSettings::updatePublicKey is set, the run also fetches
// "<manifest name>.sig" and checks the manifest's exact bytes against it
// before reading them; without a valid signature nothing is downloaded.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "engine/async.h"
#include "update/OrvAssetDownloadStatus.h"
#include "update/OrvDownloadFileManifest.h"
#include "update/OrvFileDownloader.h"

class OrvAssetDownloader : public OrvFileDownloader, public std::enable_shared_from_this<OrvAssetDownloader> {
 public:
  static constexpr int DefaultRetryTimes = 1;
  static constexpr int DefaultDownloadTaskCount = 2;
  static constexpr std::string_view DefaultManifestName = "OrvProjectMainManifest.json";
  // How often the marks reach the disk while tasks run, in scaled seconds.
  static constexpr float WorkingCopySaveInterval = 0.5f;
  // And at most this often in wall time, whatever the frame rate.
  static constexpr std::chrono::milliseconds WorkingCopyMinSaveGap{100};

  using StatusCallback = std::function<void(OrvAssetDownloadStatus)>;

  // What one download task is doing.
  class DownloadTaskInfo {
   public:
    std::int32_t TaskId = 0;
    std::string DownloadingFile;  // the key being downloaded; empty when idle
    bool IsRunning = false;
    float DownloadingProgress = 0.0f;  // 0 to 1 of the current file
    std::int32_t FinishedCount = 0;    // files this slot completed
  };

  // Nothing starts. taskCount below 1 counts as 1 and retryTimes below 0 as 0.
  explicit OrvAssetDownloader(std::string remoteURL, int requestManifestTimeout = DEFAULT_WEBREQUEST_TIMEOUT_SECONDS,
                              int downloadTimeout = DEFAULT_DOWNLOAD_TIMEOUT_SECONDS,
                              std::string downloadFileManifestName = std::string(DefaultManifestName),
                              int downloadTaskCount = DefaultDownloadTaskCount, int retryTimes = DefaultRetryTimes,
                              StatusCallback statusCallback = {});
  ~OrvAssetDownloader() override;

  // Makes a downloader, registers it with the manager and starts it: the
  // callback has seen LoadManifestBegin when this returns.
  static std::shared_ptr<OrvAssetDownloader> StartDownloadAssetBundles(
      std::string remoteURL, StatusCallback callback, int requestManifestTimeout = DEFAULT_WEBREQUEST_TIMEOUT_SECONDS,
      int downloadTimeout = DEFAULT_DOWNLOAD_TIMEOUT_SECONDS,
      std::string downloadFileManifestName = std::string(DefaultManifestName),
      int downloadTaskCount = DefaultDownloadTaskCount, int retryTimes = DefaultRetryTimes);

  virtual void StartDownload();
  virtual void CancelDownload();

  OrvAssetDownloadStatus Status() const { return m_Status; }
  float Progress() const;
  std::int64_t AlreadyDownloadedSize() const;
  std::int32_t AlreadyDownloadedCount() const { return static_cast<std::int32_t>(m_DownloadedFiles.size()); }
  std::int64_t ToDownloadTotalSize() const { return m_ToDownloadTotalSize; }
  std::int32_t ToDownloadTotalCount() const { return static_cast<std::int32_t>(m_ToDownloadFiles.size()); }
  const std::string& TempDataPath();
  const std::string& UpdateDataPath();

  // For callers that show the tasks (and tests).
  const std::vector<std::shared_ptr<DownloadTaskInfo>>& DownloadTaskInfos() const { return m_DownloadTaskInfos; }
  const std::deque<std::string>& ToDownloadFiles() const { return m_ToDownloadFiles; }
  const std::set<std::string>& DownloadedFiles() const { return m_DownloadedFiles; }
  std::shared_ptr<const OrvDownloadFileManifest> RemoteManifest() const { return m_RemoteManifest; }
  std::shared_ptr<const OrvDownloadFileManifest> CurrentManifest() const { return m_CurrentManifest; }
  // True from a run's LoadManifestBegin until its final status.
  bool IsRunInProgress() const { return m_RunInProgress; }

 private:
  using Self = std::shared_ptr<OrvAssetDownloader>;
  using RunSource = std::shared_ptr<std::stop_source>;

  engine::Task<void> RunAsync(Self self, RunSource run);
  engine::Task<bool> LoadManifestsAsync(std::stop_token token);
  engine::Task<std::optional<std::string>> FetchRemoteManifestTextAsync(std::stop_token token);
  engine::Task<bool> PrepareBeforeDownloadAsync();
  void CountToDownloadFiles();
  engine::Task<bool> DownloadFilesAsync(RunSource run);
  engine::Task<void> StartDownloadFileTask(Self self, int taskId, std::string remoteURL, int timeout, RunSource run,
                                           int retryTimes);
  bool HasRoomFor(const std::deque<std::string>& keys);
  // last: the save after the tasks ended, which no gap holds back.
  engine::Task<void> SaveWorkingCopyIfChangedAsync(bool last);
  // Cancels the run a task belongs to, which may no longer be the current one.
  void CancelRun(const RunSource& run);
  void SetStatus(OrvAssetDownloadStatus status);
  bool AnyTaskRunning() const;

  std::shared_ptr<OrvDownloadFileManifest> m_RemoteManifest;
  bool m_RemoteManifestChanged = false;
  std::shared_ptr<OrvDownloadFileManifest> m_CurrentManifest;
  RunSource m_DownloadBundlesCTS;
  std::deque<std::string> m_ToDownloadFiles;
  std::set<std::string> m_DownloadedFiles;
  std::vector<std::shared_ptr<DownloadTaskInfo>> m_DownloadTaskInfos;
  std::int64_t m_ToDownloadTotalSize = 0;
  std::int64_t m_DownloadedSize = 0;
  std::string m_RemoteURL;
  int m_RequestManifestTimeOut;
  int m_DownloadTimeout;
  std::string m_ManifestName;
  std::string m_RelativeFolderPath;
  int m_TaskCount;
  int m_RetryTimes;
  StatusCallback m_StatusCallback;
  OrvAssetDownloadStatus m_Status = OrvAssetDownloadStatus::None;
  std::optional<std::string> m_TempDataPath;
  std::optional<std::string> m_UpdateDataPath;
  bool m_RunInProgress = false;
  std::chrono::steady_clock::time_point m_LastMarksSave;
};
