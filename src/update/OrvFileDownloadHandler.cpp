/*
 * Writes a response body into a file through a raw descriptor as the pieces arrive. The
 * constructors create the folder and open the file; ReceiveData then writes piece after piece, and
 * the received and announced lengths together give the progress. A descriptor of -1 means no open
 * file, whether the open failed or the file was closed, and ReceiveData then refuses data. The
 * constructors only log a failed open, so a caller learns of it from that refusal.
 */
#include "update/OrvFileDownloadHandler.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/FileOps.h"
#include "base/OrvLogHelper.h"

OrvFileDownloadHandler::OrvFileDownloadHandler(std::string savePath) { InitOrvFileDownloadHander(savePath); }

OrvFileDownloadHandler::OrvFileDownloadHandler(std::string savePath, std::vector<std::uint8_t> preallocatedBuffer)
    : engine::DownloadHandler(std::move(preallocatedBuffer)) {
  InitOrvFileDownloadHander(savePath);
}

OrvFileDownloadHandler::~OrvFileDownloadHandler() { DisposeFileStream(); }

void OrvFileDownloadHandler::InitOrvFileDownloadHander(const std::string& savePath) {
  m_SavePath = savePath;
  std::string failure;
  const std::filesystem::path folder = std::filesystem::path(savePath).parent_path();
  std::error_code ec;
  // A bare name such as "a.bin" has an empty parent path and needs no folder.
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) failure = ec.message();
  }
  if (failure.empty()) {
    m_FileStream = orv::CurrentFileOps().Open(savePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_FileStream < 0) failure = std::strerror(errno);
  }
  if (!failure.empty()) {
    OrvLogHelper::LogError(*this, "InitOrvFileDownloadHander savePath[" + savePath + "] error[" + failure + "]");
  }
}

bool OrvFileDownloadHandler::ReceiveData(std::span<const std::uint8_t> data, std::size_t dataLength) {
  if (data.empty() || dataLength == 0) return false;
  if (m_FileStream < 0) return false;
  dataLength = std::min(dataLength, data.size());
  orv::FileOps& ops = orv::CurrentFileOps();
  std::size_t done = 0;
  while (done < dataLength) {
    const ssize_t n = ops.Write(m_FileStream, data.data() + done, dataLength - done);
    if (n < 0) {
      // A signal interrupted the write before any byte went out, so the same rest is tried again.
      if (errno == EINTR) continue;
      OrvLogHelper::LogError(*this, "ReceiveData WriteFileStream error[" + std::string(std::strerror(errno)) + "]");
      if (m_RemoveFileOnAbort) {
        DisposeFileStream();
        ops.Unlink(m_SavePath.c_str());
      }
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Counted once the whole piece is written; a piece that fails partway adds nothing.
  m_DownloadedLength += dataLength;
  return true;
}

void OrvFileDownloadHandler::ReceiveContentLengthHeader(std::uint64_t contentLength) {
  OrvLogHelper::Log(*this, "ReceiveContentLengthHeader contentLength[" + std::to_string(contentLength) + "]");
  m_ContentLength = contentLength;
}

void OrvFileDownloadHandler::CompleteContent() { DisposeFileStream(); }

float OrvFileDownloadHandler::GetProgress() {
  // The length is 0 until its header arrives, which would otherwise mean dividing by zero. With 50
  // of 200 bytes the result is 0.25.
  if (m_ContentLength == 0) return 0.0f;
  return static_cast<float>(static_cast<double>(m_DownloadedLength) / static_cast<double>(m_ContentLength));
}

void OrvFileDownloadHandler::Dispose() { DisposeFileStream(); }

void OrvFileDownloadHandler::DisposeFileStream() {
  // Completion, Dispose and the destructor may follow one another; the -1 set below makes the
  // later calls do nothing, so a descriptor number reused elsewhere is not closed.
  if (m_FileStream < 0) return;
  // Writes go straight to the descriptor: there is no buffer of ours to flush.
  orv::CurrentFileOps().Close(m_FileStream);
  m_FileStream = -1;
}
