/*
 * Serves reads from zip packages through one process-wide table of open readers, keyed by package
 * path. A path is split into package and entry; a read then stats the package, reuses the reader
 * if the file still matches what was recorded, and otherwise opens it anew. One mutex guards the
 * table and stays held through the read, so closing everything cannot destroy a reader in use.
 */
#include "engine/package_archive.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "engine/zip_reader.h"

namespace engine {
namespace {

struct OpenPackage {
  std::unique_ptr<ZipReader> zip;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec mtime{};
};

struct Packages {
  std::mutex mutex;
  std::map<std::string, OpenPackage, std::less<>> open;
};

Packages& packages() {
  static Packages p;
  return p;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SameFile(const OpenPackage& p, const struct stat& st) {
  return p.device == st.st_dev && p.inode == st.st_ino && p.size == st.st_size && p.mtime.tv_sec == st.st_mtim.tv_sec &&
         p.mtime.tv_nsec == st.st_mtim.tv_nsec;
}

}  // namespace

std::optional<PackageArchive::Location> PackageArchive::SplitPath(std::string_view path) {
  // A "!" may also be part of a folder name, so the package part must be a file.
  for (std::size_t bang = path.find('!'); bang != std::string_view::npos; bang = path.find('!', bang + 1)) {
    std::string_view rest = path.substr(bang + 1);
    if (rest.starts_with('/')) rest.remove_prefix(1);
    // Moves on to the next "!": in /a!b/base.apk!/assets/x the first leaves b/base.apk!/assets/x,
    // the second assets/x.
    if (!rest.starts_with("assets/")) continue;
    std::string package(path.substr(0, bang));
    if (package.starts_with("jar:file://")) package.erase(0, 11);
    if (IsRegularFile(package)) return Location{std::move(package), std::string(rest)};
  }
  return std::nullopt;
}

std::string PackageArchive::PathInAssets(std::string_view package_path, std::string_view path_in_assets) {
  std::string path(package_path);
  path.append("!assets/").append(path_in_assets);
  return path;
}

std::optional<std::vector<std::uint8_t>> PackageArchive::ReadEntry(const std::string& package_path,
                                                                   std::string_view entry, std::string* error) {
  // Taken before the open: if the file is replaced in between, the older stamp is stored, fails to
  // match on the next read and forces another open.
  struct stat st;
  if (::stat(package_path.c_str(), &st) != 0) {
    if (error) *error = std::string("package ") + package_path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  auto& p = packages();
  std::lock_guard lock(p.mutex);
  auto it = p.open.find(package_path);
  if (it == p.open.end() || !SameFile(it->second, st)) {
    auto zip = ZipReader::OpenFile(package_path, error);
    if (!zip) {
      // The reader of a file that has since changed must not stay in the table when its
      // replacement fails to open.
      if (it != p.open.end()) p.open.erase(it);
      if (error) *error = "package " + package_path + ": " + *error;
      return std::nullopt;
    }
    OpenPackage opened{std::move(zip), st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    it = p.open.insert_or_assign(package_path, std::move(opened)).first;
  }
  auto bytes = it->second.zip->Read(entry, error);
  if (!bytes && error) *error = "package " + package_path + ": " + *error;
  return bytes;
}

void PackageArchive::CloseAll() {
  auto& p = packages();
  std::lock_guard lock(p.mutex);
  p.open.clear();
}

}  // namespace engine
