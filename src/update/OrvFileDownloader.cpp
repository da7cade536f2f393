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
  return "Unknown";
}

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// "bytes S-E/T": S and T, when the header reads that way.
std::optional<std::pair<std::uint64_t, std::uint64_t>> ParseContentRange(const std::string& value) {
  constexpr std::string_view prefix = "bytes ";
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

  bool ReceiveResponse(const engine::WebResponseHead& head) override {
    if (head.status == 206) {
      auto range = head.Header("Content-Range");
      auto parsed = range ? ParseContentRange(*range) : std::nullopt;
      // Only the rest of what we hold will do; anything else would mix bytes.
      if (offset_ == 0 || !parsed || parsed->first != offset_) return false;
      total_ = parsed->second;
    } else if (offset_ > 0) {
      // The file changed (If-Range did not match) or ranges are not served: start over.
      writer_.Restart();
      offset_ = 0;
    }
    if (auto etag = head.Header("ETag"); etag && !etag->empty() && etag->rfind("W/", 0) != 0) {
      validator_ = *etag;
    } else if (auto modified = head.Header("Last-Modified")) {
      validator_ = *modified;
    }
    auto ranges = head.Header("Accept-Ranges");
    takesRanges_ = head.status == 206 || (ranges && Lower(*ranges).find("bytes") != std::string::npos);
    return true;
  }
  void ReceiveContentLengthHeader(std::uint64_t contentLength) override {
    if (total_ == 0) total_ = offset_ + contentLength;
  }
  bool ReceiveData(std::span<const std::uint8_t> data, std::size_t dataLength) override {
    if (writer_.failed()) return false;
    writer_.Append(data.first(std::min(dataLength, data.size())));
    return true;
  }
  bool ReadyForData() override { return !writer_.backedUp(); }
  float GetProgress() override {
    if (total_ == 0) return 0.0f;
    return static_cast<float>(static_cast<double>(writer_.size()) / static_cast<double>(total_));
  }

  bool resumable() const { return takesRanges_ && !validator_.empty(); }
  const std::string& validator() const { return validator_; }

 private:
  HashingFileWriter& writer_;
  std::uint64_t offset_;
  std::uint64_t total_ = 0;
  std::string validator_;
  bool takesRanges_ = false;
};

std::optional<std::string> MoveIntoPlace(const std::string& from, const std::string& to, bool syncFolder) {
  if (orv::CurrentFileOps().Rename(from.c_str(), to.c_str()) != 0) {
    return std::string(std::strerror(errno));
  }
  if (!syncFolder) return std::nullopt;
  if (const orv::FileStatus status = orv::SyncFolder(FolderOf(to)); status.failed()) return status.reason();
  return std::nullopt;
}

}  // namespace

struct OrvFileDownloader::SendOutcome {
  bool canceled = false;
  std::string failure;  // the request's error text
};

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

bool OrvFileDownloader::LogFailure(const SendOutcome& sent, std::string_view operation, const std::string& url) const {
  if (sent.failure.empty()) return false;
  OrvLogHelper::LogError(*this, std::string(operation) + " url[" + url + "] error[" + sent.failure + "]");
  return true;
}

struct OrvFileDownloader::BodyResult {
  enum class Kind { Received, RequestFailed, Canceled, WriteFailed };
  Kind kind = Kind::Received;
  std::string error;
  std::string md5;
  std::string sha256;
};

OrvFileDownloader::OrvFileDownloader() : m_InstanceId(s_DownloaderInstanceId) { ++s_DownloaderInstanceId; }

std::shared_ptr<engine::WebRequest> OrvFileDownloader::NewRequest(std::string url,
                                                                  std::shared_ptr<engine::DownloadHandler> handler,
                                                                  int timeoutSeconds) {
  auto request = engine::WebRequest::Create(std::move(url), "GET", std::move(handler));
  request->SetTimeout(timeoutSeconds);
  request->SetCaFile(OrvRuntimeSettings::caFile);
  return request;
}

std::string OrvFileDownloader::PackageTempPathOf(const std::string& url, const std::string& folderPath) {
  return OrvPathHelper::Combine(folderPath, ".orv-package-" + OrvHashHelper::CalcMD5(std::string_view(url)) + ".zip");
}

engine::Task<std::optional<std::string>> OrvFileDownloader::GetStringAsync(std::string url,
                                                                           OrvProgressReceiver progress,
                                                                           std::stop_token cancellationToken,
                                                                           int timeout) {
  auto handler = std::make_shared<engine::DownloadHandlerBuffer>();
  auto request = NewRequest(url, handler, timeout);
  SendOutcome sent = co_await Send(request, std::move(progress), cancellationToken);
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
  co_return request->isDone() && request->result() == engine::WebRequestResult::Success;
}

engine::Task<OrvFileDownloadStatus> OrvFileDownloader::DownloadFileWithDownloadHandlerAsync(
    std::string url, std::shared_ptr<engine::DownloadHandler> downloadHandler, OrvProgressReceiver progress,
    std::stop_token cancellationToken, int webRequestTimeout) {
  auto request = NewRequest(url, std::move(downloadHandler), webRequestTimeout);
  SendOutcome sent = co_await Send(request, std::move(progress), cancellationToken);
  if (sent.canceled) co_return OrvFileDownloadStatus::WebRequestCanceled;
  if (LogFailure(sent, "DownloadFileWithDownloadHandlerAsync", url)) co_return OrvFileDownloadStatus::WebRequestFailed;
  if (!request->isDone() || request->result() != engine::WebRequestResult::Success) {
    co_return OrvFileDownloadStatus::WebRequestFailed;
  }
  co_return OrvFileDownloadStatus::Success;
}

engine::Task<OrvFileDownloader::BodyResult> OrvFileDownloader::StreamBodyToFile(std::string url, std::string partPath,
                                                                                bool withSha256,
                                                                                OrvProgressReceiver progress,
                                                                                std::stop_token token, int timeout) {
  using Kind = BodyResult::Kind;
  auto findPartial = [partPath, url] {
    auto found = PartialDownload::Load(partPath, url);
    if (!found) PartialDownload::DiscardRecord(partPath);
    return found;
  };
  std::optional<PartialDownload> partial = co_await engine::OnWorker(std::move(findPartial));
  HashingFileWriter writer(partPath, withSha256, partial ? partial->offset : 0, partial ? partial->md5State : "",
                           partial ? partial->sha256State : "");
  writer.SetSyncOnFinish(m_SyncEachFile);
  const std::uint64_t offset = writer.size();  // 0 when the saved states did not fit
  auto handler = std::make_shared<FileBodyHandler>(writer, offset);
  auto request = NewRequest(url, handler, timeout);
  if (offset > 0) {
    request->SetRequestHeader("Range", "bytes=" + std::to_string(offset) + "-");
    request->SetRequestHeader("If-Range", partial->validator);
  }

  BodyResult result;
  SendOutcome sent = co_await Send(request, std::move(progress), token);
  if (sent.canceled) {
    result.kind = Kind::Canceled;
  } else if (!sent.failure.empty()) {
    result.kind = Kind::RequestFailed;
    result.error = std::move(sent.failure);
  }
  const long status = request->responseCode();
  const bool interrupted = result.kind != Kind::Received;
  // Only a body cut off in a good answer is worth resuming; a refused range (416) must start over.
  const bool keep = interrupted && handler->resumable() && writer.size() > 0 && (status == 200 || status == 206);
  HashingFileWriter::Outcome outcome = co_await writer.Finish(keep);
  if (!outcome.ok()) {
    result.kind = Kind::WriteFailed;
    result.error = outcome.error;
  }

  if (result.kind == Kind::Received) {
    result.md5 = std::move(outcome.md5);
    result.sha256 = std::move(outcome.sha256);
    auto dropRecord = [partPath] { PartialDownload::DiscardRecord(partPath); };
    co_await engine::OnWorker(std::move(dropRecord));
  } else if (keep && result.kind != Kind::WriteFailed) {
    PartialDownload record{url, handler->validator(), outcome.size, outcome.md5State, outcome.sha256State};
    auto saveRecord = [record, partPath] {
      if (record.Save(partPath).failed()) PartialDownload::Discard(partPath);
    };
    co_await engine::OnWorker(std::move(saveRecord));
  } else {
    auto dropPartial = [partPath] { PartialDownload::Discard(partPath); };
    co_await engine::OnWorker(std::move(dropPartial));
  }
  co_return result;
}

engine::Task<OrvFileDownloadStatus> OrvFileDownloader::StreamCheckAndPlace(StreamedDownload d,
                                                                           OrvProgressReceiver progress,
                                                                           std::stop_token token, int timeout) {
  using Kind = BodyResult::Kind;
  BodyResult body = co_await StreamBodyToFile(d.url, d.temp, !d.sha256.empty(), std::move(progress), token, timeout);
  if (body.kind == Kind::Canceled) co_return OrvFileDownloadStatus::WebRequestCanceled;
  if (body.kind == Kind::RequestFailed) {
    // The line a body held in memory was logged with before it streamed to disk.
    OrvLogHelper::LogError(*this, "GetBytesAsync url[" + d.url + "] error[" + body.error + "]");
    co_return OrvFileDownloadStatus::WebRequestFailed;
  }
  std::optional<std::string> failure;
  if (body.kind == Kind::WriteFailed) {
    failure = body.error;
  } else {
    const bool md5Matches = !d.md5 || body.md5 == Lower(*d.md5);
    const bool shaMatches = d.sha256.empty() || body.sha256 == Lower(d.sha256);
    if (!md5Matches || !shaMatches) {
      auto dropTemp = [temp = d.temp] { PartialDownload::Discard(temp); };
      co_await engine::OnWorker(std::move(dropTemp));
      // A mismatch of the MD5 is an ordinary outcome; one of the SHA-256 alone is worth a line.
      if (md5Matches) OrvLogHelper::LogError(*this, d.shaFailureLine);
      co_return OrvFileDownloadStatus::ValidateMD5Failed;
    }
    auto place = [place = d.place, temp = d.temp] {
      auto placed = place();
      PartialDownload::Discard(temp);
      return placed;
    };
    failure = co_await engine::OnWorker(std::move(place));
  }
  if (failure) {
    OrvLogHelper::LogError(*this, d.writeFailureLine(*failure));
    co_return OrvFileDownloadStatus::WriteFileFailed;
  }
  co_return OrvFileDownloadStatus::Success;
}

engine::Task<OrvFileDownloadStatus> OrvFileDownloader::DownloadFileAsync(std::string url, std::string path,
                                                                         OrvProgressReceiver progress,
                                                                         std::stop_token cancellationToken,
                                                                         int webRequestTimeout) {
  if (!OrvPathHelper::EnsureParentDirectory(path)) co_return OrvFileDownloadStatus::EnsureDirectoryFailed;
  const std::string part = PartialDownload::PartPathOf(path);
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
  const std::string archive = PackageTempPathOf(url, folderPath);
  StreamedDownload d{url,
                     archive,
                     md5,
                     sha256,
                     [archive, folderPath] { return ExtractZipPackage(archive, folderPath); },
                     [url](const std::string& error) {
                       return "DownloadPackageValidateMD5AndExtractFilesAsync WriteFile Failed url[" + url +
                              "] Error[" + error + "]";
                     },
                     "DownloadPackageValidateMD5AndExtractFilesAsync ValidateSHA256 Failed url[" + url + "]"};
  co_return co_await StreamCheckAndPlace(std::move(d), std::move(progress), cancellationToken, webRequestTimeout);
}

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
  struct Check {
    std::string md5;
    std::string error;
  };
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
  co_return check.md5 == Lower(md5) ? OrvFileDownloadStatus::Success : OrvFileDownloadStatus::ValidateMD5Failed;
}
