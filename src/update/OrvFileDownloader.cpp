/*
 * Downloads texts, byte blocks, files and zip packages over HTTP, checking digests where the
 * caller gives them. Requests go through NewRequest and Send, which turns cancellation and errors
 * into a SendOutcome that the public methods map to a status, an empty result or an exception. The
 * file and package downloads that bring no handler of their own fill a StreamedDownload and leave
 * the work to StreamCheckAndPlace. There the body streams into a temporary file while it is
 * hashed, and only a checked body is renamed or extracted into place. A transfer cut off midway
 * can leave its partial file and a record behind, from which a later call for the same URL
 * resumes.
 */
#include "update/OrvFileDownloader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "base/DurableFile.h"
#include "base/FileOps.h"
#include "base/OrvLogHelper.h"
#include "base/OrvPathHelper.h"
#include "base/OrvRuntimeSettings.h"
#include "update/HashingFileWriter.h"
#include "update/OrvHashHelper.h"
#include "update/PartialDownload.h"
#include "update/ZipPackageExtractor.h"

// The id the next downloader takes; the first one gets 0.
std::int64_t OrvFileDownloader::s_DownloaderInstanceId = 0;

std::string_view OrvFileDownloadStatusName(OrvFileDownloadStatus status) {
  switch (status) {
    case OrvFileDownloadStatus::NotStarted: return "NotStarted";
    case OrvFileDownloadStatus::Success: return "Success";
    case OrvFileDownloadStatus::WebRequestFailed: return "WebRequestFailed";
    case OrvFileDownloadStatus::WebRequestCanceled: return "WebRequestCanceled";
    case OrvFileDownloadStatus::EnsureDirectoryFailed: return "EnsureDirectoryFailed";
    case OrvFileDownloadStatus::WriteFileFailed: return "WriteFileFailed";
    case OrvFileDownloadStatus::ValidateMD5Failed: return "ValidateMD5Failed";
  }
  // Reached only by a number cast to the enum that matches no enumerator.
  return "Unknown";
}

namespace {

// Digests are compared as text, so the expected ones are lowered first. The lambda takes unsigned
// char because std::tolower is undefined for negative values, which a plain char can hold.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// "bytes S-E/T": S and T, when the header reads that way.
std::optional<std::pair<std::uint64_t, std::uint64_t>> ParseContentRange(const std::string& value) {
  constexpr std::string_view prefix = "bytes ";
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  if (value.rfind(prefix, 0) != 0) return std::nullopt;
  const std::size_t dash = value.find('-', prefix.size());
  const std::size_t slash = value.find('/', prefix.size());
  if (dash == std::string::npos || slash == std::string::npos || slash < dash) return std::nullopt;
  std::uint64_t first = 0;
  std::uint64_t total = 0;
  const char* b = value.data();
  if (std::from_chars(b + prefix.size(), b + dash, first).ec != std::errc()) return std::nullopt;
  auto [end, ec] = std::from_chars(b + slash + 1, b + value.size(), total);
  if (ec != std::errc() || end != b + value.size()) return std::nullopt;
  return std::make_pair(first, total);
}

// Feeds a response body to a HashingFileWriter, resuming at `offset` when
// the server answers the range request with the rest of the same file.
class FileBodyHandler final : public engine::DownloadHandler {
 public:
  FileBodyHandler(HashingFileWriter& writer, std::uint64_t offset) : writer_(writer), offset_(offset) {}

  // Settles from the status and headers whether the body continues the held bytes or replaces
  // them, and notes what a later resume would need. Returning false refuses the answer.
  bool ReceiveResponse(const engine::WebResponseHead& head) override {
    if (head.status == 206) {
      auto range = head.Header("Content-Range");
      auto parsed = range ? ParseContentRange(*range) : std::nullopt;
      // Only the rest of what we hold will do; anything else would mix bytes.
      if (offset_ == 0 || !parsed || parsed->first != offset_) return false;
      // The size of the whole file, not of this answer. Being set already, it is not overwritten
      // when the content length, which covers only the rest, comes in.
      total_ = parsed->second;
    } else if (offset_ > 0) {
      // The file changed (If-Range did not match) or ranges are not served: start over.
      writer_.Restart();
      // The total is computed from this offset: after a restart from 500 held bytes, a full answer
      // of 1000 bytes must give 1000, not 1500.
      offset_ = 0;
    }
    // If-Range needs a strong validator, so a weak ETag, marked by "W/", is passed over and the
    // modification date is used instead.
    if (auto etag = head.Header("ETag"); etag && !etag->empty() && etag->rfind("W/", 0) != 0) {
      validator_ = *etag;
    } else if (auto modified = head.Header("Last-Modified")) {
      validator_ = *modified;
    }
    auto ranges = head.Header("Accept-Ranges");
    // A 206 answer proves range support by itself, even without an Accept-Ranges header.
    takesRanges_ = head.status == 206 || (ranges && Lower(*ranges).find("bytes") != std::string::npos);
    return true;
  }
  void ReceiveContentLengthHeader(std::uint64_t contentLength) override {
    if (total_ == 0) total_ = offset_ + contentLength;
    writer_.ExpectBytes(contentLength);
  }
  bool ReceiveData(std::span<const std::uint8_t> data, std::size_t dataLength) override {
    // Refusing the piece ends a transfer whose bytes can no longer be stored; StreamCheckAndPlace
    // then learns the cause from the writer's outcome.
    if (writer_.failed()) return false;
    writer_.Append(data.first(std::min(dataLength, data.size())));
    return true;
  }
  // Holds back further data while the writer reports a backlog, so that a fast connection does not
  // outrun the disk.
  bool ReadyForData() override { return !writer_.backedUp(); }
  float GetProgress() override {
    if (total_ == 0) return 0.0f;
    // The writer's size includes the bytes held from before: a download resumed at 500 of 1000
    // starts at 0.5, not at 0.
    return static_cast<float>(static_cast<double>(writer_.size()) / static_cast<double>(total_));
  }

  // Both are needed: without range support the rest cannot be requested, and without a validator a
  // changed file on the server would go unnoticed and its bytes be joined to the old ones.
  bool resumable() const { return takesRanges_ && !validator_.empty(); }
  const std::string& validator() const { return validator_; }

 private:
  // Borrowed from the StreamCheckAndPlace frame; it must outlive the transfer that feeds this
  // handler.
  HashingFileWriter& writer_;
  std::uint64_t offset_;
  // Expected size of the whole file, or 0 while unknown, in which case the progress stays 0.
  std::uint64_t total_ = 0;
  std::string validator_;
  bool takesRanges_ = false;
};

// Renames a checked body over its target; a body that cannot be renamed is removed.
std::optional<std::string> MoveIntoPlace(const std::string& from, const std::string& to, bool syncFolder) {
  if (orv::CurrentFileOps().Rename(from.c_str(), to.c_str()) != 0) {
    // The text is taken before the Unlink below, which could overwrite errno.
    std::string error = std::strerror(errno);
    orv::CurrentFileOps().Unlink(from.c_str());
    return error;
  }
  // The rename itself survives a power loss only once the folder entry is on disk. If that sync
  // fails an error is returned although the file already has its final name.
  if (!syncFolder) return std::nullopt;
  if (const orv::FileStatus status = orv::SyncFolder(FolderOf(to)); status.failed()) return status.reason();
  return std::nullopt;
}

}  // namespace

// Not canceled and an empty failure together mean that the request ended without an exception.
struct OrvFileDownloader::SendOutcome {
  bool canceled = false;
  std::string failure;  // the request's error text
};

// Turns the exceptions of the request into values. Callers still have to await work afterwards,
// such as closing the file, and C++ allows no co_await inside a catch block.
engine::Task<OrvFileDownloader::SendOutcome> OrvFileDownloader::Send(std::shared_ptr<engine::WebRequest> request,
                                                                     OrvProgressReceiver progress,
                                                                     std::stop_token token) {
  SendOutcome outcome;
  try {
    co_await engine::SendAsync(request, std::move(progress), token);
  } catch (const engine::OperationCanceledError&) {
    outcome.canceled = true;
  } catch (const std::exception& e) {
    outcome.failure = e.what();
  }
  co_return outcome;
}

// Returns whether there was a failure to log. A canceled request leaves the text empty and gives
// false here, so callers must test for cancellation separately.
bool OrvFileDownloader::LogFailure(const SendOutcome& sent, std::string_view operation, const std::string& url) const {
  if (sent.failure.empty()) return false;
  OrvLogHelper::LogError(*this, std::string(operation) + " url[" + url + "] error[" + sent.failure + "]");
  return true;
}

OrvFileDownloader::OrvFileDownloader() : m_InstanceId(s_DownloaderInstanceId) { ++s_DownloaderInstanceId; }

std::shared_ptr<engine::WebRequest> OrvFileDownloader::NewRequest(std::string url,
                                                                  std::shared_ptr<engine::DownloadHandler> handler,
                                                                  int timeoutSeconds) {
  auto request = engine::WebRequest::Create(std::move(url), "GET", std::move(handler));
  request->SetTimeout(timeoutSeconds);
  request->SetCaFile(OrvRuntimeSettings::caFile);
  return request;
}

// Hashing the URL gives a valid file name that is the same on a later run, so a cut package is
// found again, while packages from different URLs can share a folder.
std::string OrvFileDownloader::PackageTempPathOf(const std::string& url, const std::string& folderPath) {
  return OrvPathHelper::Combine(
      folderPath, std::string(kPackageTempPrefix) + OrvHashHelper::CalcMD5(std::string_view(url)) + ".zip");
}

engine::Task<std::optional<std::string>> OrvFileDownloader::GetStringAsync(std::string url,
                                                                           OrvProgressReceiver progress,
                                                                           std::stop_token cancellationToken,
                                                                           int timeout) {
  auto handler = std::make_shared<engine::DownloadHandlerBuffer>();
  auto request = NewRequest(url, handler, timeout);
  SendOutcome sent = co_await Send(request, std::move(progress), cancellationToken);
  // Cancellation leaves as an exception, so an empty result stands for a failed request alone.
  if (sent.canceled) throw engine::OperationCanceledError();
  if (LogFailure(sent, "GetStringAsync", url)) co_return std::nullopt;
  co_return handler->GetText();
}

engine::Task<std::optional<std::vector<std::uint8_t>>> OrvFileDownloader::GetBytesAsync(
    std::string url, OrvProgressReceiver progress, std::stop_token cancellationToken, int timeout) {
  auto handler = std::make_shared<engine::DownloadHandlerBuffer>();
  auto request = NewRequest(url, handler, timeout);
  SendOutcome sent = co_await Send(request, std::move(progress), cancellationToken);
  if (sent.canceled) throw engine::OperationCanceledError();
  if (LogFailure(sent, "GetBytesAsync", url)) co_return std::nullopt;
  co_return handler->TakeData();
}

engine::Task<bool> OrvFileDownloader::DownloadWithDownloadHandlerAsync(
    std::string url, std::shared_ptr<engine::DownloadHandler> downloadHandler, OrvProgressReceiver progress,
    std::stop_token cancellationToken, int timeout) {
  auto request = NewRequest(url, std::move(downloadHandler), timeout);
  SendOutcome sent = co_await Send(request, std::move(progress), cancellationToken);
  if (sent.canceled) throw engine::OperationCanceledError();
  if (LogFailure(sent, "DownloadWithDownloadHandlerAsync", url)) co_return false;
  // The absence of an exception is not enough: the request must also be done and report success.
  co_return request->isDone() && request->result() == engine::WebRequestResult::Success;
}

engine::Task<OrvFileDownloadStatus> OrvFileDownloader::DownloadFileWithDownloadHandlerAsync(
    std::string url, std::shared_ptr<engine::DownloadHandler> downloadHandler, OrvProgressReceiver progress,
    std::stop_token cancellationToken, int webRequestTimeout) {
  auto request = NewRequest(url, std::move(downloadHandler), webRequestTimeout);
  SendOutcome sent = co_await Send(request, std::move(progress), cancellationToken);
  // Unlike DownloadWithDownloadHandlerAsync, which throws, this method reports cancellation as a
  // status.
  if (sent.canceled) co_return OrvFileDownloadStatus::WebRequestCanceled;
  if (LogFailure(sent, "DownloadFileWithDownloadHandlerAsync", url)) co_return OrvFileDownloadStatus::WebRequestFailed;
  if (!request->isDone() || request->result() != engine::WebRequestResult::Success) {
    co_return OrvFileDownloadStatus::WebRequestFailed;
  }
  co_return OrvFileDownloadStatus::Success;
}

// Runs one download from the search for a partial file to the final placing. The body collects in
// d.temp, and d.place is called only after the whole body has arrived, been written and passed its
// checks. An absent MD5 or an empty SHA-256 skips that check. Cancellation and failures come back
// as statuses.
engine::Task<OrvFileDownloadStatus> OrvFileDownloader::StreamCheckAndPlace(StreamedDownload d,
                                                                           OrvProgressReceiver progress,
                                                                           std::stop_token token, int timeout) {
  // Most downloads have nothing to resume: a look at the record's name here
  // spares them a trip to a worker; reading a record happens on one.
  std::optional<PartialDownload> partial;
  if (MayHaveRecord(d.temp)) {
    auto findPartial = [partPath = d.temp, url = d.url] {
      auto found = PartialDownload::Load(partPath, url);
      // A record that cannot be used for this URL is removed, and the download starts from the
      // first byte.
      if (!found) PartialDownload::DiscardRecord(partPath);
      return found;
    };
    partial = co_await engine::OnWorker(std::move(findPartial));
  }
  const bool recordOnDisk = partial.has_value();
  // The saved hash states let both digests go on from the offset without reading the held bytes
  // again. With no partial, offset 0 and empty states mean a fresh start.
  HashingFileWriter writer(d.temp, !d.sha256.empty(), partial ? partial->offset : 0, partial ? partial->md5State : "",
                           partial ? partial->sha256State : "");
  writer.SetSyncOnFinish(m_SyncEachFile);
  const std::uint64_t offset = writer.size();  // 0 when the saved states did not fit
  auto handler = std::make_shared<FileBodyHandler>(writer, offset);
  auto request = NewRequest(d.url, handler, timeout);
  // With 500 bytes held this asks for "bytes=500-". If-Range makes the server send the whole file
  // with status 200 if it has changed since, and the handler then restarts. The partial is set
  // here, because without one the writer starts at 0.
  if (offset > 0) {
    request->SetRequestHeader("Range", "bytes=" + std::to_string(offset) + "-");
    request->SetRequestHeader("If-Range", partial->validator);
  }

  const SendOutcome sent = co_await Send(request, std::move(progress), token);
  const bool received = !sent.canceled && sent.failure.empty();
  const long status = request->responseCode();
  // Only a body cut off in a good answer is worth resuming; a refused range (416) must start over.
  const bool keep = !received && handler->resumable() && writer.size() > 0 && (status == 200 || status == 206);

  // What follows the body (the record of a cut one, or the check and the
  // move into place) runs on the worker that closes the file, in one trip.
  struct Ended {
    OrvFileDownloadStatus status = OrvFileDownloadStatus::Success;
    std::string failure;
    bool md5Matched = false;
    bool recordSaved = false;
  };
  // Filled in by the conclusion on the worker and read here only after Finish has been awaited, so
  // the two do not touch it at the same time.
  auto ended = std::make_shared<Ended>();
  // What the conclusion needs is captured by value because it runs on another thread. The
  // validator is read only now, after the transfer, so a saved record carries that of the latest
  // answer.
  HashingFileWriter::Conclusion conclude =
      [ended, received, keep, recordOnDisk, temp = d.temp, url = d.url, validator = handler->validator(),
       md5 = d.md5 ? std::optional<std::string>(Lower(*d.md5)) : std::nullopt, sha256 = Lower(d.sha256),
       place = d.place](const HashingFileWriter::Outcome& outcome) {
        // Checked first: after a failed write neither the file nor its digests can serve for a
        // check or a resume, so the partial file and its record both go.
        if (!outcome.ok()) {
          PartialDownload::Discard(temp);
          ended->status = OrvFileDownloadStatus::WriteFileFailed;
          ended->failure = outcome.error;
          return;
        }
        if (!received) {
          const PartialDownload record{url, validator, outcome.size, outcome.md5State, outcome.sha256State};
          // The bytes are worth keeping only together with a record of their size, validator and
          // hash states. If it cannot be saved, the partial file is dropped as well.
          if (!keep || record.Save(temp).failed()) {
            PartialDownload::Discard(temp);
          } else {
            ended->recordSaved = true;
          }
          return;
        }
        // The body is complete and its file is about to be moved or deleted, so a record from the
        // earlier attempt would describe bytes that are no longer there.
        if (recordOnDisk) PartialDownload::DiscardRecord(temp);
        // No expected MD5 counts as a match. The result is kept apart from the status so that a
        // SHA-256 mismatch alone can be told from an MD5 mismatch and logged.
        ended->md5Matched = !md5 || outcome.md5 == *md5;
        if (!ended->md5Matched || (!sha256.empty() && outcome.sha256 != sha256)) {
          PartialDownload::Discard(temp);
          ended->status = OrvFileDownloadStatus::ValidateMD5Failed;
          return;
        }
        // Still on the worker, so renaming, syncing or extracting does not hold up the calling
        // coroutine's thread. An error text from here is reported as a write failure.
        if (auto failure = place()) {
          ended->status = OrvFileDownloadStatus::WriteFileFailed;
          ended->failure = std::move(*failure);
        }
      };
  // Awaited after canceled and failed transfers too, and without the stop token: this closes the
  // file and either saves the record or removes the leftovers.
  co_await writer.Finish(keep, std::move(conclude));
  // Keeps the in-memory set in step with the disk, since MayHaveRecord asks only the set when
  // there is one. A retry then finds the record just saved and does not look for one that is gone.
  if (m_KnownRecords) {
    if (ended->recordSaved) {
      m_KnownRecords->insert(PartialDownload::RecordPathOf(d.temp));
    } else {
      m_KnownRecords->erase(PartialDownload::RecordPathOf(d.temp));
    }
  }

  // A write failure stops the transfer too; it is the cause worth naming.
  if (ended->status == OrvFileDownloadStatus::WriteFileFailed) {
    OrvLogHelper::LogError(*this, d.writeFailureLine(ended->failure));
    co_return OrvFileDownloadStatus::WriteFileFailed;
  }
  // For a cut transfer the conclusion leaves the status at Success unless writing failed, so
  // cancellation and request errors must be returned before the status at the end.
  if (sent.canceled) co_return OrvFileDownloadStatus::WebRequestCanceled;
  if (!sent.failure.empty()) {
    // The line a body held in memory was logged with before it streamed to disk.
    OrvLogHelper::LogError(*this, "GetBytesAsync url[" + d.url + "] error[" + sent.failure + "]");
    co_return OrvFileDownloadStatus::WebRequestFailed;
  }
  // A mismatch of the MD5 is an ordinary outcome; one of the SHA-256 alone is worth a line.
  if (ended->status == OrvFileDownloadStatus::ValidateMD5Failed && ended->md5Matched)
    OrvLogHelper::LogError(*this, d.shaFailureLine);
  co_return ended->status;
}

// With a set of known records the answer comes from memory, without touching the disk; a record
// missing from the set is treated as absent even if its file exists.
bool OrvFileDownloader::MayHaveRecord(const std::string& partPath) const {
  if (!m_KnownRecords) return PartialDownload::HasRecord(partPath);
  return m_KnownRecords->count(PartialDownload::RecordPathOf(partPath)) > 0;
}

engine::Task<OrvFileDownloadStatus> OrvFileDownloader::DownloadFileAsync(std::string url, std::string path,
                                                                         OrvProgressReceiver progress,
                                                                         std::stop_token cancellationToken,
                                                                         int webRequestTimeout) {
  if (!OrvPathHelper::EnsureParentDirectory(path)) co_return OrvFileDownloadStatus::EnsureDirectoryFailed;
  // The body goes to a separate part file, so a file already at the path stays whole until the
  // rename replaces it.
  const std::string part = PartialDownload::PartPathOf(path);
  // With neither digest given, a complete body is placed unchecked, and the line for a SHA-256
  // failure can stay empty.
  StreamedDownload d{url,
                     part,
                     std::nullopt,
                     {},
                     [part, path, sync = m_SyncEachFile] { return MoveIntoPlace(part, path, sync); },
                     [path](const std::string& error) {
                       return "DownloadFileAsync WriteFile Failed path[" + path + "] Error[" + error + "]";
                     },
                     {}};
  co_return co_await StreamCheckAndPlace(std::move(d), std::move(progress), cancellationToken, webRequestTimeout);
}

engine::Task<OrvFileDownloadStatus> OrvFileDownloader::DownloadFileAndValidateMD5Async(
    std::string url, std::string path, std::string md5, OrvProgressReceiver progress, std::stop_token cancellationToken,
    int webRequestTimeout, std::string sha256) {
  if (!OrvPathHelper::EnsureParentDirectory(path)) co_return OrvFileDownloadStatus::EnsureDirectoryFailed;
  const std::string part = PartialDownload::PartPathOf(path);
  // Both digests apply here. An empty sha256 switches its check off, but an empty md5 is still
  // compared.
  StreamedDownload d{url,
                     part,
                     md5,
                     sha256,
                     [part, path, sync = m_SyncEachFile] { return MoveIntoPlace(part, path, sync); },
                     [url, path](const std::string& error) {
                       return "DownloadFileAndValidateMD5Async WriteFile Failed url[" + url + "] path[" + path +
                              "] Error[" + error + "]";
                     },
                     "DownloadFileAndValidateMD5Async ValidateSHA256 Failed url[" + url + "] path[" + path + "]"};
  co_return co_await StreamCheckAndPlace(std::move(d), std::move(progress), cancellationToken, webRequestTimeout);
}

engine::Task<OrvFileDownloadStatus> OrvFileDownloader::DownloadPackageValidateMD5AndExtractFilesAsync(
    std::string url, std::string folderPath, std::string md5, OrvProgressReceiver progress,
    std::stop_token cancellationToken, int webRequestTimeout, std::string sha256) {
  if (!OrvPathHelper::EnsureDirectory(folderPath)) co_return OrvFileDownloadStatus::EnsureDirectoryFailed;
  // The archive lies in the target folder under its temporary name and doubles as the partial file
  // when the transfer is cut.
  const std::string archive = PackageTempPathOf(url, folderPath);
  StreamedDownload d{url,
                     archive,
                     md5,
                     sha256,
                     [archive, folderPath] {
                       // Extraction takes the place of the rename. The archive is removed whether
                       // it succeeds or fails, so a retry after a failed extraction downloads the
                       // package anew.
                       auto failure = ExtractZipPackage(archive, folderPath);
                       orv::CurrentFileOps().Unlink(archive.c_str());
                       return failure;
                     },
                     [url](const std::string& error) {
                       return "DownloadPackageValidateMD5AndExtractFilesAsync WriteFile Failed url[" + url +
                              "] Error[" + error + "]";
                     },
                     "DownloadPackageValidateMD5AndExtractFilesAsync ValidateSHA256 Failed url[" + url + "]"};
  co_return co_await StreamCheckAndPlace(std::move(d), std::move(progress), cancellationToken, webRequestTimeout);
}

// The caller's handler must have put the body at the given path: the bytes do not pass through
// here, so the file is read back and hashed after the transfer. This way has no partial file and
// no resume.
engine::Task<OrvFileDownloadStatus> OrvFileDownloader::DownloadFileAndValidateMD5WithDownloadHandlerAsync(
    std::string url, std::string path, std::shared_ptr<engine::DownloadHandler> downloadHandler, std::string md5,
    OrvProgressReceiver progress, std::stop_token cancellationToken, int webRequestTimeout) {
  auto request = NewRequest(url, std::move(downloadHandler), webRequestTimeout);
  SendOutcome sent = co_await Send(request, std::move(progress), cancellationToken);
  if (sent.canceled) co_return OrvFileDownloadStatus::WebRequestCanceled;
  if (LogFailure(sent, "DownloadFileAndValidateMD5WithDownloadHandlerAsync", url))
    co_return OrvFileDownloadStatus::WebRequestFailed;
  if (!request->isDone() || request->result() != engine::WebRequestResult::Success) {
    co_return OrvFileDownloadStatus::WebRequestFailed;
  }
  // Carries either the digest or the error text back from the worker.
  struct Check {
    std::string md5;
    std::string error;
  };
  // Reading and hashing a large file takes time, so it runs on a worker. An exception becomes text
  // there, and a file that cannot be read ends as ValidateMD5Failed, with a log line to tell it
  // from a plain mismatch.
  auto hashFile = [path] {
    Check c;
    try {
      c.md5 = OrvHashHelper::CalcFileMD5(path);
    } catch (const std::exception& e) {
      c.error = e.what();
    }
    return c;
  };
  Check check = co_await engine::OnWorker(std::move(hashFile));
  if (!check.error.empty()) {
    OrvLogHelper::LogError(*this, "DownloadFileAndValidateMD5WithDownloadHandlerAsync vaildateMD5 Failed path[" + path +
                                      "] Error[" + check.error + "]");
    co_return OrvFileDownloadStatus::ValidateMD5Failed;
  }
  // Only the expected digest is lowered, so an uppercase MD5 from the caller matches too. A
  // mismatch leaves the file where it is.
  co_return check.md5 == Lower(md5) ? OrvFileDownloadStatus::Success : OrvFileDownloadStatus::ValidateMD5Failed;
}
