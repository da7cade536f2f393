/*
 * Collects named entries in memory and turns them into one zip archive held in a byte vector.
 * Adding only stores the data; all libzip work, and so every error, happens in Finish. Finish
 * writes into a growable memory source, closes the archive to produce the bytes, then reopens that
 * source and reads them back. It leaves the entries as they are.
 */
#include "engine/zip_writer.h"

#include <zip.h>

#include <algorithm>

namespace engine {
namespace {

// 2000-01-01 00:00 in MS-DOS form; fixed so archives are reproducible.
constexpr zip_uint16_t kDosDate = (20 << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kDosTime = 0;

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

// Names are not checked for duplicates here. A second entry of the same name makes Finish fail,
// because zip_file_add is called without the overwrite flag; callers can ask Contains first.
void ZipWriter::Add(std::string name, std::vector<std::uint8_t> bytes, bool compress) {
  entries_.push_back({std::move(name), std::move(bytes), compress});
}

bool ZipWriter::Contains(std::string_view name) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
}

std::optional<std::vector<std::uint8_t>> ZipWriter::Finish(std::string* error) const {
  zip_error_t zerror;
  zip_error_init(&zerror);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &zerror);
  if (!target) {
    SetError(error, zip_error_strerror(&zerror));
    zip_error_fini(&zerror);
    return std::nullopt;
  }
  // The archive takes one reference to the target; keep our own to read it afterwards.
  zip_source_keep(target);
  ::zip* archive = zip_open_from_source(target, ZIP_TRUNCATE, &zerror);
  if (!archive) {
    SetError(error, zip_error_strerror(&zerror));
    zip_error_fini(&zerror);
    zip_source_free(target);
    zip_source_free(target);
    return std::nullopt;
  }
  zip_error_fini(&zerror);

  // For failures while the archive is still open. The text arrives as a std::string, already
  // copied out of the archive that zip_discard then frees.
  auto fail = [&](std::string text) -> std::optional<std::vector<std::uint8_t>> {
    SetError(error, std::move(text));
    zip_discard(archive);
    zip_source_free(target);
    return std::nullopt;
  };
  for (const Entry& entry : entries_) {
    // libzip borrows these bytes and reads them only in zip_close, so entries_ must not change
    // before then.
    zip_source_t* data = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    if (!data) return fail(zip_strerror(archive));
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The archive takes over the source only when the add succeeds.
      zip_source_free(data);
      return fail("cannot add " + entry.name + ": " + zip_strerror(archive));
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive, i, entry.compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0 ||
        zip_file_set_dostime(archive, i, kDosTime, kDosDate, 0) != 0)
      return fail(zip_strerror(archive));
  }
  // Success frees the archive and its reference to the target; failure leaves it open, so fail can
  // still discard it.
  if (zip_close(archive) != 0) return fail(zip_strerror(archive));

  std::vector<std::uint8_t> bytes;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(target, &st) != 0 || zip_source_open(target) != 0) {
    SetError(error, zip_error_strerror(zip_source_error(target)));
    zip_source_free(target);
    return std::nullopt;
  }
  bytes.resize(st.size);
  const zip_int64_t n = zip_source_read(target, bytes.data(), bytes.size());
  zip_source_close(target);
  zip_source_free(target);
  if (n < 0 || static_cast<std::uint64_t>(n) != bytes.size()) {
    SetError(error, "cannot read the finished archive back");
    return std::nullopt;
  }
  return bytes;
}

}  // namespace engine
