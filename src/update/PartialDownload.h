#pragma once
// What is needed to resume a body that was cut off: the partial file lies at
// "<target>.orvpart" and this record beside it at "<target>.orvpart.resume",
// written durably after the partial file was fsynced. It holds the URL, the
// validator of the response the bytes came from (sent back as If-Range, so a
// changed file is sent whole), the number of bytes kept and the digests'
// states after them. A record that does not fit the partial file, or is too
// big or malformed, is ignored and the download starts from the first byte.

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "base/FileOps.h"

struct PartialDownload {
  static constexpr std::string_view kPartSuffix = ".orvpart";
  static constexpr std::string_view kRecordSuffix = ".resume";
  static constexpr std::size_t kMaxRecordBytes = 16 * 1024;

  std::string url;
  std::string validator;  // a strong ETag or a Last-Modified date
  std::uint64_t offset = 0;
  std::string md5State;
  std::string sha256State;

  static std::string PartPathOf(const std::string& target) { return target + std::string(kPartSuffix); }
  static std::string RecordPathOf(const std::string& partPath) { return partPath + std::string(kRecordSuffix); }

  // Whether a record lies beside partPath (a look at its name, nothing read).
  static bool HasRecord(const std::string& partPath);
  // The record of partPath when it belongs to url and the partial file holds at least offset bytes.
  static std::optional<PartialDownload> Load(const std::string& partPath, const std::string& url);
  orv::FileStatus Save(const std::string& partPath) const;
  // Removes the partial file and its record; absent ones are no error.
  static void Discard(const std::string& partPath);
  static void DiscardRecord(const std::string& partPath);
};
