/*
 * Stores and reads back the small text record that lets a cut-off download continue. Save writes a
 * header line and five fields, one per line, and Load reads them in the same order and returns a
 * record only if it fits both the URL and the partial file on disk. Load leaves the digest states
 * unparsed. File operations other than reading the record's text go through orv helpers.
 */
#include "update/PartialDownload.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

#include "base/DurableFile.h"
#include "base/FileOps.h"

namespace {

constexpr std::string_view kHeader = "orv-partial-download 1";

// The unsigned type matters: with a signed char, UTF-8 bytes from 0x80 up would compare below 0x20
// and be refused.
bool Printable(const std::string& s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

}  // namespace

bool PartialDownload::HasRecord(const std::string& partPath) {
  // Lstat does not follow links, so even a dangling link counts as present; Load is stricter and
  // wants a regular file.
  struct stat st {};
  return orv::CurrentFileOps().Lstat(RecordPathOf(partPath).c_str(), &st) == 0;
}

std::optional<PartialDownload> PartialDownload::Load(const std::string& partPath, const std::string& url) {
  orv::FileOps& ops = orv::CurrentFileOps();
  const std::string record = RecordPathOf(partPath);
  struct stat st {};
  if (ops.Stat(record.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kMaxRecordBytes)) {
    return std::nullopt;
  }
  std::ifstream in(record, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return std::nullopt;
  PartialDownload p;
  std::string offsetText;
  for (std::string* field : {&p.url, &p.validator, &offsetText, &p.md5State, &p.sha256State}) {
    // An empty line still counts as a field, while a missing one rejects the record.
    if (!std::getline(in, *field)) return std::nullopt;
  }
  auto [end, ec] = std::from_chars(offsetText.data(), offsetText.data() + offsetText.size(), p.offset);
  // The whole line must be a number, so "12x" fails, as does an overflowing value. Offset 0 leaves
  // nothing to resume.
  if (ec != std::errc() || end != offsetText.data() + offsetText.size() || p.offset == 0) return std::nullopt;
  if (p.url != url || p.validator.empty()) return std::nullopt;
  struct stat part {};
  if (ops.Stat(partPath.c_str(), &part) != 0 || !S_ISREG(part.st_mode)) return std::nullopt;
  // A longer partial file is accepted: with offset 1000, a file of 1200 bytes passes and one of
  // 900 does not.
  if (static_cast<std::uint64_t>(part.st_size) < p.offset) return std::nullopt;
  return p;
}

orv::FileStatus PartialDownload::Save(const std::string& partPath) const {
  // Header values are one line each; a URL or validator with a line break cannot be kept.
  if (!Printable(url) || !Printable(validator))
    return orv::FileStatus::Failed("a URL or validator with a line break cannot be kept", EINVAL);
  std::ostringstream out;
  out << kHeader << '\n'
      << url << '\n'
      << validator << '\n'
      << offset << '\n'
      << md5State << '\n'
      << sha256State << '\n';
  return orv::WriteFileDurably(RecordPathOf(partPath), out.str());
}

void PartialDownload::Discard(const std::string& partPath) {
  // The record goes first, so a stop between the two steps does not leave a record describing a
  // deleted file.
  DiscardRecord(partPath);
  orv::CurrentFileOps().Unlink(partPath.c_str());
}

void PartialDownload::DiscardRecord(const std::string& partPath) {
  orv::CurrentFileOps().Unlink(RecordPathOf(partPath).c_str());
}
