#pragma once
// Zip archives for the package tests, built with libzip so that entries can
// be what a hostile server would send: names that leave the folder, links.

#include <sys/stat.h>
#include <zip.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace orv::test {

struct ZipEntry {
  std::string name;  // a trailing "/" makes a folder entry
  std::string content;
  std::string linkTarget;  // non-empty: a symbolic link entry pointing there
};

inline std::string MakeZip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("cannot start a zip");
  zip_source_keep(out);
  for (const auto& e : entries) {
    zip_int64_t index = 0;
    if (!e.name.empty() && e.name.back() == '/') {
      index = zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      const std::string& data = e.linkTarget.empty() ? e.content : e.linkTarget;
      zip_source_t* src = zip_source_buffer(archive, data.data(), data.size(), 0);
      index = zip_file_add(archive, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      if (index >= 0 && !e.linkTarget.empty()) {
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
      }
    }
    if (index < 0) throw std::runtime_error(std::string("cannot add ") + e.name + ": " + zip_strerror(archive));
  }
  if (zip_close(archive) != 0) throw std::runtime_error("cannot finish the zip");
  zip_source_open(out);
  zip_source_seek(out, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(out);
  zip_source_seek(out, 0, SEEK_SET);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  zip_source_read(out, bytes.data(), bytes.size());
  zip_source_close(out);
  zip_source_free(out);
  return bytes;
}

}  // namespace orv::test
