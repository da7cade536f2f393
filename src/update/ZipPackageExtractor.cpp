/*
 * Works through the archive in two passes with libzip. The first reads each entry's name, size and
 * attributes into a list and returns at the first entry it refuses, so a bad name late in the
 * archive is found while the folder is still untouched. The second follows that list in archive
 * order, calling MakeFolders before WriteEntry because a file's temporary needs its folder.
 * MakeFolders collects the folders to sync in one shared set, which the last loop works off.
 */
#include "update/ZipPackageExtractor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "base/ContainedPath.h"
#include "base/DurableFile.h"
#include "base/FileOps.h"
#include "base/OrvPathHelper.h"

namespace {

constexpr std::size_t kCopyBuffer = 64 * 1024;

struct ZipClose {
  // The archive is only read, so it is closed by discarding, with nothing to write back.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string Errno() { return std::strerror(errno); }

struct Entry {
  zip_uint64_t index = 0;
  std::string name;
  zip_uint64_t size = 0;
  bool folder = false;
};

// Creates each missing folder of rel below root; the created ones are noted for the final fsync.
std::optional<std::string> MakeFolders(const std::string& root, const std::string& rel,
                                       std::set<std::string>& touched) {
  orv::FileOps& ops = orv::CurrentFileOps();
  // The root itself is not created here; the caller has to provide it.
  std::string path = root;
  std::size_t start = 0;
  while (start < rel.size()) {
    const std::size_t slash = rel.find('/', start);
    // What follows the last slash is a file name and is not created: "Lua/a.txt" makes Lua only,
    // while the folder entry "Lua/" ends in a slash and has its last part made too.
    if (slash == std::string::npos) break;
    const std::string part = rel.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    const std::string parent = path;
    path = OrvPathHelper::Combine(path, part);
    struct stat st {};
    // Lstat does not follow links, so a link found where a folder belongs is refused instead of
    // being walked through to another place.
    if (ops.Lstat(path.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return "\"" + path + "\" is in the way of a folder";
      continue;
    }
    if (ops.Mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return "cannot create \"" + path + "\": " + Errno();
    // A new folder is a name inside its parent, so the parent needs the sync. For "a/b.txt" with a
    // missing, both root and root/a end up in the set, the latter for the file's rename.
    touched.insert(parent);
  }
  touched.insert(path);
  return std::nullopt;
}

std::optional<std::string> WriteEntry(zip_t* archive, const Entry& entry, const std::string& target,
                                      std::vector<char>& buffer) {
  std::unique_ptr<zip_file_t, ZipFileClose> in(zip_fopen_index(archive, entry.index, 0));
  if (!in) return "cannot open entry \"" + entry.name + "\": " + zip_strerror(archive);
  orv::FileOps& ops = orv::CurrentFileOps();
  const std::string temp = target + std::string(kZipExtractTempSuffix);
  // O_TRUNC clears what an interrupted run left under this name, and O_NOFOLLOW makes the open
  // fail if a link stands there.
  const int fd = ops.Open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return "cannot create \"" + temp + "\": " + Errno();
  std::optional<std::string> failure;
  zip_uint64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      failure = "cannot read entry \"" + entry.name + "\": " + zip_file_strerror(in.get());
      break;
    }
    if (n == 0) break;
    total += static_cast<zip_uint64_t>(n);
    // Checked before the write, so the surplus never reaches the disk. An entry without a stated
    // size counts as 0, and any content in it fails here.
    if (total > entry.size) {
      failure = "entry \"" + entry.name + "\" holds more than its stated size";
      break;
    }
    std::size_t done = 0;
    // A write may take less than asked: if 40000 of 65536 bytes go out, the next round asks for
    // the other 25536.
    while (done < static_cast<std::size_t>(n)) {
      const ssize_t w = ops.Write(fd, buffer.data() + done, static_cast<std::size_t>(n) - done);
      if (w < 0) {
        failure = "cannot write \"" + target + "\": " + Errno();
        break;
      }
      done += static_cast<std::size_t>(w);
    }
    if (failure) break;
  }
  // Synced before the rename, or a crash could leave the final name on a file whose data was never
  // stored.
  if (!failure && ops.Fsync(fd) != 0) failure = "cannot write \"" + target + "\": " + Errno();
  // Closed on every path; its error is reported only when no earlier one exists, so the first
  // reason is kept.
  if (ops.Close(fd) != 0 && !failure) failure = "cannot write \"" + target + "\": " + Errno();
  if (!failure && ops.Rename(temp.c_str(), target.c_str()) != 0) failure = "cannot rename \"" + temp + "\": " + Errno();
  if (failure) ops.Unlink(temp.c_str());
  return failure;
}

}  // namespace

std::optional<std::string> ExtractZipPackage(const std::string& zipPath, const std::string& folderPath) {
  int code = 0;
  std::unique_ptr<zip_t, ZipClose> archive(zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = "cannot open the archive: " + std::string(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
  }
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) return "cannot read the archive's entries";
  if (static_cast<zip_uint64_t>(count) > kMaxZipPackageEntries) {
    return "the archive has " + std::to_string(count) + " entries, more than " + std::to_string(kMaxZipPackageEntries);
  }

  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    // ZIP_FL_ENC_GUESS decodes names as UTF-8 when they are valid UTF-8, which names stored as UTF-8 always are.
    if (zip_stat_index(archive.get(), i, ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      return "cannot read entry " + std::to_string(i) + ": " + zip_strerror(archive.get());
    }
    Entry entry{i, st.name, (st.valid & ZIP_STAT_SIZE) ? st.size : 0, false};
    if (entry.name.size() != std::strlen(st.name)) return "entry " + std::to_string(i) + " has a NUL in its name";
    entry.folder = !entry.name.empty() && entry.name.back() == '/';
    const std::string checked = entry.folder ? entry.name.substr(0, entry.name.size() - 1) : entry.name;
    if (auto why = WhyPathEscapes(checked)) return "entry \"" + entry.name + "\" refused: " + *why;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // For an entry made on Unix the upper 16 bits hold the file mode: 0xA1FF0000 shifted down
    // gives 0xA1FF, octal 120777, whose type bits say link. Other systems' attributes are not read
    // this way.
    if (zip_file_get_external_attributes(archive.get(), i, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX &&
        ((attributes >> 16) & S_IFMT) == S_IFLNK) {
      return "entry \"" + entry.name + "\" refused: it is a link";
    }
    entries.push_back(std::move(entry));
  }

  std::set<std::string> touched;
  std::vector<char> buffer(kCopyBuffer);
  for (const Entry& entry : entries) {
    if (entry.folder) {
      if (auto failure = MakeFolders(folderPath, entry.name, touched)) return failure;
      continue;
    }
    if (auto failure = MakeFolders(folderPath, entry.name, touched)) return failure;
    const std::string target = OrvPathHelper::Combine(folderPath, entry.name);
    if (auto failure = WriteEntry(archive.get(), entry, target, buffer)) return failure;
  }
  // Runs after all renames, and the set holds each folder once, so a folder with a thousand files
  // is synced a single time.
  for (const std::string& folder : touched) {
    if (const orv::FileStatus status = orv::SyncFolder(folder); status.failed())
      return "cannot sync \"" + folder + "\": " + status.reason();
  }
  return std::nullopt;
}
