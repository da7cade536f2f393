#pragma once
// A streaming download handler that writes each piece of the body straight
// into a file at its current position (from the first byte; an existing
// file is opened as it is, not emptied). The body is only in the file:
// GetData gives none and GetText the empty string. A failed write aborts the
// transfer and, with removeFileOnAbort, deletes the file; an aborted or
// cancelled request leaves the file as it is.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/IOrvLogger.h"
#include "engine/download_handler.h"

class OrvFileDownloadHandler : public engine::DownloadHandler, public IOrvLogger {
 public:
  explicit OrvFileDownloadHandler(std::string savePath);
  OrvFileDownloadHandler(std::string savePath, std::vector<std::uint8_t> preallocatedBuffer);
  ~OrvFileDownloadHandler() override;

  bool removeFileOnAbort() const { return m_RemoveFileOnAbort; }
  void setRemoveFileOnAbort(bool value) { m_RemoveFileOnAbort = value; }

  void Dispose() override;
  std::optional<std::vector<std::uint8_t>> GetData() override { return std::nullopt; }
  std::string GetText() override { return {}; }
  bool ReceiveData(std::span<const std::uint8_t> data, std::size_t dataLength) override;
  void ReceiveContentLengthHeader(std::uint64_t contentLength) override;
  void CompleteContent() override;
  float GetProgress() override;

  const std::string& savePath() const { return m_SavePath; }
  std::uint64_t downloadedLength() const { return m_DownloadedLength; }

 private:
  void InitOrvFileDownloadHander(const std::string& savePath);
  void DisposeFileStream();

  bool m_RemoveFileOnAbort = false;
  int m_FileStream = -1;  // descriptor of the target file, open for reading and writing
  std::string m_SavePath;
  std::uint64_t m_ContentLength = 0;
  std::uint64_t m_DownloadedLength = 0;
};
