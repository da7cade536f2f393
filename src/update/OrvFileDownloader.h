#pragma once
// Downloads one URL at a time over HTTP(S) GET and delivers the body as text,
// as bytes, into a file, into a caller's download handler, or, for a zip
// package, as the files extracted into a folder; the file operations check
// the body's MD5 (and SHA-256 when one is given) before the target changes.
//
// Every operation is a task (engine/async.h) started on the main thread; it
// waits for the request without blocking a frame, hashes, writes and
// extracts on the worker pool, and ends on the main thread. Failures are
// logged and returned as a value; only a cancellation of GetStringAsync,
// GetBytesAsync and DownloadWithDownloadHandlerAsync reaches the caller, as
// engine::OperationCanceledError. The downloader holds no state besides its
// id, so one object runs several operations at once; it must outlive them.
//
// File bodies never sit whole in memory: they stream to "<path>.orvpart"
// (packages to a temporary archive in the folder) while the digests are
// computed. On a match the file is fsynced and renamed over the target, its
// folder fsynced, so a new file replaces the old one whole; on a mismatch the
// temporary file is deleted and the target is left as it was. A body cut off
// mid-way by a failure or a cancellation is kept, with the response's
// validator, when the server takes ranges: the next download of the same URL
// to the same path asks only for the rest (Range, guarded by If-Range, so a
// changed file comes whole) and still checks the whole file.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/IOrvLogger.h"
#include "engine/async.h"
#include "engine/download_handler.h"
#include "engine/web_request.h"
#include "update/OrvFileDownloadStatus.h"

// Receives download progress (0 to 1) on the main thread, once per frame.
using OrvProgressReceiver = std::function<void(float)>;

class OrvFileDownloader : public IOrvLogger {
 public:
  static std::int64_t s_DownloaderInstanceId;
  static constexpr int DEFAULT_WEBREQUEST_TIMEOUT_SECONDS = 30;
  static constexpr int DEFAULT_DOWNLOAD_TIMEOUT_SECONDS = 600;

  OrvFileDownloader();
  ~OrvFileDownloader() override = default;

  std::int64_t InstanceId() const { return m_InstanceId; }

  // Body as text; none on failure.
  engine::Task<std::optional<std::string>> GetStringAsync(std::string url, OrvProgressReceiver progress = {},
                                                          std::stop_token cancellationToken = {},
                                                          int timeout = DEFAULT_WEBREQUEST_TIMEOUT_SECONDS);
  // Body as bytes; none on failure.
  engine::Task<std::optional<std::vector<std::uint8_t>>> GetBytesAsync(
      std::string url, OrvProgressReceiver progress = {}, std::stop_token cancellationToken = {},
      int timeout = DEFAULT_WEBREQUEST_TIMEOUT_SECONDS);
  // True when the request completed without a network or HTTP error.
  engine::Task<bool> DownloadWithDownloadHandlerAsync(std::string url,
                                                      std::shared_ptr<engine::DownloadHandler> downloadHandler,
                                                      OrvProgressReceiver progress = {},
                                                      std::stop_token cancellationToken = {},
                                                      int timeout = DEFAULT_WEBREQUEST_TIMEOUT_SECONDS);
  engine::Task<OrvFileDownloadStatus> DownloadFileWithDownloadHandlerAsync(
      std::string url, std::shared_ptr<engine::DownloadHandler> downloadHandler, OrvProgressReceiver progress = {},
      std::stop_token cancellationToken = {}, int webRequestTimeout = DEFAULT_DOWNLOAD_TIMEOUT_SECONDS);
  engine::Task<OrvFileDownloadStatus> DownloadFileAsync(std::string url, std::string path,
                                                        OrvProgressReceiver progress = {},
                                                        std::stop_token cancellationToken = {},
                                                        int webRequestTimeout = DEFAULT_DOWNLOAD_TIMEOUT_SECONDS);
  // md5 and sha256 as hex in either case; an empty sha256 is not checked.
  engine::Task<OrvFileDownloadStatus> DownloadFileAndValidateMD5Async(
      std::string url, std::string path, std::string md5, OrvProgressReceiver progress = {},
      std::stop_token cancellationToken = {}, int webRequestTimeout = DEFAULT_DOWNLOAD_TIMEOUT_SECONDS,
      std::string sha256 = {});
  // md5 (and sha256) of the whole archive; its files are extracted below folderPath.
  engine::Task<OrvFileDownloadStatus> DownloadPackageValidateMD5AndExtractFilesAsync(
      std::string url, std::string folderPath, std::string md5, OrvProgressReceiver progress = {},
      std::stop_token cancellationToken = {}, int webRequestTimeout = DEFAULT_DOWNLOAD_TIMEOUT_SECONDS,
      std::string sha256 = {});
  // The handler is expected to write the body to path, whose MD5 is then checked; the file stays either way.
  engine::Task<OrvFileDownloadStatus> DownloadFileAndValidateMD5WithDownloadHandlerAsync(
      std::string url, std::string path, std::shared_ptr<engine::DownloadHandler> downloadHandler, std::string md5,
      OrvProgressReceiver progress = {}, std::stop_token cancellationToken = {},
      int webRequestTimeout = DEFAULT_DOWNLOAD_TIMEOUT_SECONDS);

  // The temporary archive a package download of url into folderPath streams
  // to: kPackageTempPrefix, the MD5 of url, ".zip".
  static constexpr std::string_view kPackageTempPrefix = ".orv-package-";
  static std::string PackageTempPathOf(const std::string& url, const std::string& folderPath);
  // A request as every operation builds it (the CA file of OrvRuntimeSettings applied).
  static std::shared_ptr<engine::WebRequest> NewRequest(std::string url,
                                                        std::shared_ptr<engine::DownloadHandler> handler,
                                                        int timeoutSeconds);

 protected:
  void SetInstanceId(std::int64_t id) { m_InstanceId = id; }
  // False: a downloaded file is renamed into place without the fsyncs of the
  // file and its folder, for a caller that flushes the whole file system
  // before it records the file as done (many small files, one sync).
  void SetSyncEachFile(bool sync) { m_SyncEachFile = sync; }
  // The resume records that lie beside partial files, as a caller that just
  // listed the folders knows them: a download whose record is not among them
  // looks for none on disk (a missing name costs a directory search). None:
  // every download looks. Records this downloader writes or removes keep
  // the set up to date.
  void SetKnownRecords(std::optional<std::unordered_set<std::string>> records) { m_KnownRecords = std::move(records); }

 private:
  struct SendOutcome;
  // Awaits the request, with a cancellation and a failure as values.
  static engine::Task<SendOutcome> Send(std::shared_ptr<engine::WebRequest> request, OrvProgressReceiver progress,
                                        std::stop_token token);
  // Logs "<operation> url[...] error[...]" for a failed request; true when it failed.
  bool LogFailure(const SendOutcome& sent, std::string_view operation, const std::string& url) const;
  // A body streamed to `temp`, checked, then put in place on a worker.
  struct StreamedDownload {
    std::string url;
    std::string temp;
    std::optional<std::string> md5;  // none: not checked
    std::string sha256;              // empty: not checked
    // Puts the checked temp in place and removes it; the failure text, or none.
    std::function<std::optional<std::string>()> place;
    std::function<std::string(const std::string&)> writeFailureLine;
    std::string shaFailureLine;
  };
  engine::Task<OrvFileDownloadStatus> StreamCheckAndPlace(StreamedDownload download, OrvProgressReceiver progress,
                                                          std::stop_token token, int timeout);

  bool MayHaveRecord(const std::string& partPath) const;

  std::int64_t m_InstanceId = 0;
  bool m_SyncEachFile = true;
  std::optional<std::unordered_set<std::string>> m_KnownRecords;
};
