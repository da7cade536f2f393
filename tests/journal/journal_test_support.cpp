/*
 * Shared support for the journal tests: app folders, generated trees, injected file-system errors,
 * manifest hooks and private mounts. Trees are plain maps, so a test can write one, run an
 * operation and compare a snapshot. CountingFileOps numbers the calls that change the disk and
 * asks Before about each; FaultPlan answers with an error for one chosen call. The scoped types
 * undo their effect when destroyed, so nested ones must end in reverse order. Enter the private
 * mount namespace before using ScopedMount, or the mounts may show up in the surrounding system.
 */
#include "journal_test_support.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "test_support.h"

namespace orv::test::journal {

namespace fs = std::filesystem;

namespace {
// Joins pieces by appending; GCC 12 at -O3 warns falsely (-Wrestrict) on
// chains of operator+ that start with a literal.
template <typename... Pieces>
std::string Cat(const Pieces&... pieces) {
  std::string s;
  (s.append(pieces), ...);
  return s;
}
}  // namespace

ScopedAppLayout::ScopedAppLayout(const std::string& dataPath, const std::string& productName,
                                 const std::string& cachePath)
    : previous_(engine::Application::Layout()) {
  // Starts from the current layout, so fields not set here keep their values; an empty cachePath
  // leaves the cache folder as it was.
  engine::AppLayout layout = previous_;
  layout.persistent_data_path = dataPath;
  if (!cachePath.empty()) layout.temporary_cache_path = cachePath;
  layout.product_name = productName;
  layout.streaming_assets_path = dataPath + "/package-assets";
  engine::Application::SetLayout(layout);
}

ScopedAppLayout::~ScopedAppLayout() { engine::Application::SetLayout(previous_); }

MemoryTempDir::MemoryTempDir(std::string_view prefix) {
  std::error_code ec;
  const fs::path shm = "/dev/shm";
  // Uses /dev/shm if it is a writable folder, otherwise the usual temporary folder.
  const fs::path base = fs::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0 ? shm : fs::temp_directory_path();
  for (int attempt = 0;; ++attempt) {
    path_ = base / Cat(std::string(prefix), "-", std::to_string(::getpid()), "-", std::to_string(attempt));
    // create_directory returns false for a name already taken, so the next number is tried. The
    // throw below ends the loop when creation keeps failing for another reason.
    if (fs::create_directory(path_, ec)) return;
    if (attempt > 1000) throw std::runtime_error("cannot create a temp folder in " + base.string());
  }
}

MemoryTempDir::~MemoryTempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

// A missing root gives kMissing, which tests can tell from an empty folder. Links are recorded by
// their target text and not entered.
TreeSnapshot Snapshot(const fs::path& root) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(root, ec))) return kMissing;
  TreeSnapshot tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), root).string();
    const auto status = it->symlink_status();
    if (fs::is_symlink(status))
      tree[rel] = Cat("L:", fs::read_symlink(it->path()).string());
    else if (fs::is_directory(status))
      tree[rel] = "D";
    else
      tree[rel] = Cat("F:", ReadFile(it->path()));
  }
  return tree;
}

void WriteTree(const fs::path& root, const TreeSnapshot& tree) {
  fs::create_directories(root);
  for (const auto& [rel, value] : tree) {
    const fs::path path = root / rel;
    if (value == "D")
      fs::create_directories(path);
    else if (value.rfind("L:", 0) == 0) {
      // create_symlink makes no parent folders itself, and it throws if the path already exists.
      fs::create_directories(path.parent_path());
      fs::create_symlink(value.substr(2), path);
    } else
      WriteFile(path, value.substr(2));
  }
}

// The same count and seed give the same tree. For i = 7 the file is d2/s1/bundle_7.ab.
TreeSnapshot MakeTree(int fileCount, int seed) {
  TreeSnapshot tree;
  std::uint32_t state = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    // Drops the low bits, which repeat with short periods in this kind of generator.
    return state >> 8;
  };
  for (int i = 0; i < fileCount; ++i) {
    // Three levels: a/b/file, spread so every folder holds a few files.
    const std::string top = Cat("d", std::to_string(i % 5));
    const std::string folder = Cat(top, "/s", std::to_string(i % 3));
    // Folders need entries of their own because Snapshot lists them too.
    tree[top] = "D";
    tree[folder] = "D";
    const std::string name = Cat(folder, "/bundle_", std::to_string(i), ".ab");
    std::size_t size = 16 + next() % 400;
    if (i % 97 == 3) size = 300 * 1024 + next() % 1024;  // more than one copy chunk
    std::string content(size, '\0');
    for (auto& c : content) c = static_cast<char>('a' + next() % 26);
    // The seed makes files of the same name differ between trees, so an overwritten file can be
    // told from an old one.
    tree[name] = Cat("F:", std::to_string(seed), ":", content);
  }
  tree[Cat("top_", std::to_string(seed), ".json")] = Cat("F:{\"seed\":", std::to_string(seed), "}");
  return tree;
}

TreeSnapshot Merged(const TreeSnapshot& target, const TreeSnapshot& source) {
  // kMissing is a marker, not content, so it must not end up in the merged tree.
  TreeSnapshot merged = target == kMissing ? TreeSnapshot{} : target;
  for (const auto& [rel, value] : source) merged[rel] = value;
  return merged;
}

std::string_view Name(MutatingCall call) {
  switch (call) {
    case MutatingCall::Create: return "create";
    case MutatingCall::Write: return "write";
    case MutatingCall::Fsync: return "fsync";
    case MutatingCall::SyncFs: return "syncfs";
    case MutatingCall::Rename: return "rename";
    case MutatingCall::Unlink: return "unlink";
    case MutatingCall::Rmdir: return "rmdir";
    case MutatingCall::Mkdir: return "mkdir";
    case MutatingCall::Symlink: return "symlink";
  }
  return "?";
}

int CountingFileOps::Next(MutatingCall call) {
  // Counts before asking, so the first call is number 1 and a refused call uses up its number too.
  const int error = Before(++calls_, call);
  if (error) errno = error;
  return error;
}

int CountingFileOps::Open(const char* path, int flags, mode_t mode) {
  // Opens that only read are neither counted nor failed; && skips Next for them.
  if ((flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) && Next(MutatingCall::Create)) return -1;
  return FileOps::Open(path, flags, mode);
}
ssize_t CountingFileOps::Write(int fd, const void* buf, size_t count) {
  return Next(MutatingCall::Write) ? -1 : FileOps::Write(fd, buf, count);
}
int CountingFileOps::Fsync(int fd) { return Next(MutatingCall::Fsync) ? -1 : FileOps::Fsync(fd); }
int CountingFileOps::SyncFileSystem(int fd) { return Next(MutatingCall::SyncFs) ? -1 : FileOps::SyncFileSystem(fd); }
int CountingFileOps::Rename(const char* from, const char* to) {
  return Next(MutatingCall::Rename) ? -1 : FileOps::Rename(from, to);
}
int CountingFileOps::Unlink(const char* path) { return Next(MutatingCall::Unlink) ? -1 : FileOps::Unlink(path); }
int CountingFileOps::Mkdir(const char* path, mode_t mode) {
  return Next(MutatingCall::Mkdir) ? -1 : FileOps::Mkdir(path, mode);
}
int CountingFileOps::Rmdir(const char* path) { return Next(MutatingCall::Rmdir) ? -1 : FileOps::Rmdir(path); }
int CountingFileOps::Symlink(const char* target, const char* linkPath) {
  return Next(MutatingCall::Symlink) ? -1 : FileOps::Symlink(target, linkPath);
}

int FaultPlan::Before(int n, MutatingCall call) {
  if (n != failAt_) return 0;
  failed_ = call;
  return error_;
}

OrvBundleManifestHooks FileVersionHooks(const std::string& updatesFolder, std::optional<std::string> innerVersion,
                                        int* reloads) {
  OrvBundleManifestHooks hooks;
  // Reads the manifest anew on each call, so it sees changes made after the hooks were built. The
  // folder is captured by value and need not outlive this function.
  hooks.loadOuter = [updatesFolder] {
    OrvBundleManifestVersion version;
    const fs::path manifest = fs::path(updatesFolder) / "OrvAssetBundleMainManifest.json";
    std::error_code ec;
    if (!fs::is_regular_file(manifest, ec)) return version;
    version.found = true;
    version.abVersion = ReadFile(manifest);
    return version;
  };
  hooks.loadInner = [innerVersion] {
    OrvBundleManifestVersion version;
    version.found = innerVersion.has_value();
    version.abVersion = innerVersion;
    return version;
  };
  // The counter is captured as a pointer and must outlive the hooks; with null the hook stays
  // unset.
  if (reloads) hooks.reloadManifest = [reloads] { ++*reloads; };
  return hooks;
}

void WriteOuterManifest(const std::string& updatesFolder, const std::string& version) {
  WriteFile(fs::path(updatesFolder) / "OrvAssetBundleMainManifest.json", version);
}

std::optional<std::string> JournalText(const fs::path& dataPath) {
  const fs::path journal = dataPath / "OrvIORecord.txt";
  std::error_code ec;
  if (!fs::is_regular_file(journal, ec)) return std::nullopt;
  return ReadFile(journal);
}

bool EnterPrivateMountNamespace(std::string& reason) {
  // The outcome holds for the whole process: it enters once and stays inside, and later calls
  // repeat the first answer and reason.
  static int state = 0;  // 0 not tried, 1 inside, -1 refused
  static std::string why;
  if (state == 0) {
    // A new namespace can still pass mount events on to the old one, so the mounts are then made
    // private as a second step.
    if (::unshare(CLONE_NEWNS) != 0) {
      why = std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
      state = -1;
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why = std::string("making mounts private: ") + std::strerror(errno);
      state = -1;
    } else {
      state = 1;
    }
  }
  reason = why;
  return state == 1;
}

ScopedMount ScopedMount::Tmpfs(const std::string& target, std::size_t sizeBytes) {
  ScopedMount m;
  const std::string options = "size=" + std::to_string(sizeBytes);
  // On failure target_ stays empty, so the destructor unmounts nothing.
  if (::mount("tmpfs", target.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    m.error_ = std::string("mount tmpfs: ") + std::strerror(errno);
  } else {
    m.target_ = target;
  }
  return m;
}

ScopedMount ScopedMount::ReadOnlyBind(const std::string& folder) {
  ScopedMount m;
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    m.error_ = std::string("bind mount: ") + std::strerror(errno);
    return m;
  }
  // Set before the remount, so the bind mount is undone even if making it read-only fails. Linux
  // ignores the read-only flag on the first bind, hence the two steps.
  m.target_ = folder;
  if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    m.error_ = std::string("read-only remount: ") + std::strerror(errno);
  }
  return m;
}

bool ScopedMount::Resize(std::size_t sizeBytes) {
  const std::string options = "size=" + std::to_string(sizeBytes);
  // A tmpfs refuses a size below what it already holds; the result is then false.
  return ::mount(nullptr, target_.c_str(), nullptr, MS_REMOUNT, options.c_str()) == 0;
}

// exchange leaves the moved-from target_ empty, so the mount is undone once and not twice.
ScopedMount::ScopedMount(ScopedMount&& other) noexcept
    : target_(std::exchange(other.target_, {})), error_(std::move(other.error_)) {}

ScopedMount::~ScopedMount() {
  // MNT_DETACH detaches the mount even while files in it are still open.
  if (!target_.empty()) ::umount2(target_.c_str(), MNT_DETACH);
}

}  // namespace orv::test::journal
