/*
 * Opens a zip archive from a path or a byte vector and hands out entry contents as byte vectors.
 * Both open functions return a reader only once libzip has given them an archive, so the other
 * methods use zip_ without a null test. Reading goes by name: find the stated size, check it
 * against the limit, unpack in chunks, then confirm that the entry ends there. Failures come back
 * as null or nullopt, with the reason in the error string if the caller passed one.
 */
#include "engine/zip_reader.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace engine {
namespace {

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // The text belongs to the error object, so it is copied before zip_error_fini releases it.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

constexpr std::uint64_t kReadChunk = 1 << 20;

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

std::unique_ptr<ZipReader> ZipReader::OpenFile(const std::string& path, std::string* error) {
  int code = 0;
  ::zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive) {
    // libzip's own text for a missing file says only "Can't open file".
    SetError(error, code == ZIP_ER_OPEN || code == ZIP_ER_NOENT ? std::strerror(errno) : ZipErrorText(code));
    return nullptr;
  }
  std::unique_ptr<ZipReader> reader(new ZipReader());
  reader->zip_ = archive;
  return reader;
}

std::unique_ptr<ZipReader> ZipReader::OpenMemory(std::vector<std::uint8_t> bytes, std::string* error) {
  std::unique_ptr<ZipReader> reader(new ZipReader());
  // Moved in first because the source below borrows this buffer (the 0 means libzip does not free
  // it). memory_ must stay unchanged for as long as the archive is open.
  reader->memory_ = std::move(bytes);
  zip_error_t zerror;
  zip_error_init(&zerror);
  zip_source_t* source = zip_source_buffer_create(reader->memory_.data(), reader->memory_.size(), 0, &zerror);
  if (source) reader->zip_ = zip_open_from_source(source, ZIP_RDONLY, &zerror);
  if (!reader->zip_) {
    SetError(error, zip_error_strerror(&zerror));
    // A failed open leaves the source with the caller. After a successful open the archive owns
    // it, so it is freed on this path alone.
    if (source) zip_source_free(source);
    zip_error_fini(&zerror);
    return nullptr;
  }
  zip_error_fini(&zerror);
  return reader;
}

ZipReader::~ZipReader() {
  // Discarding closes the archive without writing. The body runs before the members are destroyed,
  // so the borrowed memory_ outlasts the archive.
  if (zip_) zip_discard(zip_);
}

bool ZipReader::Contains(std::string_view name) const {
  return zip_name_locate(zip_, std::string(name).c_str(), 0) >= 0;
}

std::optional<std::vector<std::uint8_t>> ZipReader::Read(std::string_view name, std::string* error) const {
  const std::string entry(name);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(zip_, entry.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
    SetError(error, "no entry " + entry);
    return std::nullopt;
  }
  zip_file_t* file = zip_fopen(zip_, entry.c_str(), 0);
  if (!file) {
    SetError(error, zip_strerror(zip_));
    return std::nullopt;
  }
  if (st.size > kMaxEntryBytes) {
    SetError(error, "entry " + entry + " of " + std::to_string(st.size) + " bytes is over the limit of " +
                        std::to_string(kMaxEntryBytes));
    zip_fclose(file);
    return std::nullopt;
  }
  // The size is the archive's claim: memory grows with the bytes that really
  // come out, so a few bytes claiming gigabytes cost no more than they hold.
  std::vector<std::uint8_t> bytes;
  bytes.reserve(std::min<std::uint64_t>(st.size, kReadChunk));
  std::uint64_t done = 0;
  // An entry of 2.5 MiB is read as 1 MiB, 1 MiB and 0.5 MiB. An empty entry skips the loop and
  // comes back as an empty vector, not nullopt.
  while (done < st.size) {
    const std::uint64_t want = std::min<std::uint64_t>(st.size - done, kReadChunk);
    bytes.resize(done + want);
    const zip_int64_t n = zip_fread(file, bytes.data() + done, want);
    if (n <= 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  // Cuts off the part of the last chunk that a short or failed read left unfilled.
  bytes.resize(done);
  // One more read lets libzip reach the end of the entry and check its CRC.
  char probe;
  // Fails on too few bytes, on a byte beyond the stated size (the probe returns 1) and on a read
  // or checksum error (-1).
  const bool ok = done == st.size && zip_fread(file, &probe, 1) == 0;
  if (!ok) SetError(error, std::string("entry ") + entry + " is damaged: " + zip_file_strerror(file));
  zip_fclose(file);
  if (!ok) return std::nullopt;
  return bytes;
}

std::vector<std::string> ZipReader::EntryNames() const {
  std::vector<std::string> names;
  const zip_int64_t count = zip_get_num_entries(zip_, 0);
  for (zip_int64_t i = 0; i < count; ++i)
    if (const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), 0)) names.emplace_back(name);
  return names;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    SetError(error, std::strerror(errno));
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  struct stat st;
  // The size is only a hint for the reservation; the loop below reads until fread returns nothing,
  // whatever fstat said.
  if (::fstat(::fileno(file), &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buffer[64 * 1024];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const bool failed = std::ferror(file) != 0;
  // fclose may change errno, so the value from the failed read is saved first.
  const int saved_errno = errno;
  std::fclose(file);
  if (failed) {
    SetError(error, std::strerror(saved_errno));
    return std::nullopt;
  }
  return bytes;
}

}  // namespace engine
