#pragma once
// Fixtures of the journal suites: app layouts in temp folders, folder trees
// and their snapshots, file-operation plans that fail or stop at the Nth call,
// and bundle-manifest hooks backed by real files.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/FileOps.h"
#include "engine/application.h"
#include "journal/OrvStartupRepair.h"

namespace orv::test::journal {

// Points the app's persistent data folder at dataPath for its lifetime.
class ScopedAppLayout {
 public:
  // cachePath, when given, becomes the temporary cache folder.
  explicit ScopedAppLayout(const std::string& dataPath, const std::string& productName = "OrvGame",
                           const std::string& cachePath = "");
  ~ScopedAppLayout();
  ScopedAppLayout(const ScopedAppLayout&) = delete;
  ScopedAppLayout& operator=(const ScopedAppLayout&) = delete;

 private:
  engine::AppLayout previous_;
};

// A temp folder on a memory-backed file system (/dev/shm) when there is one,
// else in the system temp folder. Crash sweeps run there: a SIGKILL tests the
// order of the calls, not the disk, and fsync costs nothing in memory.
class MemoryTempDir {
 public:
  explicit MemoryTempDir(std::string_view prefix);
  ~MemoryTempDir();
  MemoryTempDir(const MemoryTempDir&) = delete;
  MemoryTempDir& operator=(const MemoryTempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// Relative path -> "F:" + content, "D" for a folder, "L:" + link text.
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot Snapshot(const std::filesystem::path& root);
// A snapshot of a folder that does not exist is this value.
inline const TreeSnapshot kMissing{{"", "missing"}};

// Writes every entry of tree below root ("D" entries become folders).
void WriteTree(const std::filesystem::path& root, const TreeSnapshot& tree);
// A tree of fileCount files in nested folders; contents depend on seed, and a
// few files are larger than one copy chunk.
TreeSnapshot MakeTree(int fileCount, int seed);
// What a move of source into target leaves in the target.
TreeSnapshot Merged(const TreeSnapshot& target, const TreeSnapshot& source);

// The file-system calls that change something on disk.
enum class MutatingCall { Create, Write, Fsync, SyncFs, Rename, Unlink, Rmdir, Mkdir, Symlink };
std::string_view Name(MutatingCall call);

// Counts mutating calls and lets a subclass act before each one.
class CountingFileOps : public orv::FileOps {
 public:
  int calls() const { return calls_; }

  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Write(int fd, const void* buf, size_t count) override;
  int Fsync(int fd) override;
  int SyncFileSystem(int fd) override;
  int Rename(const char* from, const char* to) override;
  int Unlink(const char* path) override;
  int Mkdir(const char* path, mode_t mode) override;
  int Rmdir(const char* path) override;
  int Symlink(const char* target, const char* linkPath) override;

 protected:
  // Called before mutating call number n (from 1); a non-zero result fails the
  // call with that errno instead of making it.
  virtual int Before(int n, MutatingCall call) {
    (void)n;
    (void)call;
    return 0;
  }

 private:
  int Next(MutatingCall call);
  int calls_ = 0;
};

// Fails mutating call number failAt with error, and only that one.
class FaultPlan : public CountingFileOps {
 public:
  FaultPlan(int failAt, int error) : failAt_(failAt), error_(error) {}
  std::optional<MutatingCall> failed() const { return failed_; }

 protected:
  int Before(int n, MutatingCall call) override;

 private:
  int failAt_;
  int error_;
  std::optional<MutatingCall> failed_;
};

// Hooks over real files: the outer manifest is <updates>/OrvAssetBundleMainManifest.json
// holding the version text itself; the inner one is the given text.
OrvBundleManifestHooks FileVersionHooks(const std::string& updatesFolder, std::optional<std::string> innerVersion,
                                        int* reloads = nullptr);
void WriteOuterManifest(const std::string& updatesFolder, const std::string& version);

// The journal as text, or none when there is no file.
std::optional<std::string> JournalText(const std::filesystem::path& dataPath);
constexpr std::string_view kEmptyJournal = R"({"OpInfoDict":{}})";

// Moves this process into a mount namespace of its own (once), so mounts made
// by a test never show outside it and vanish when it ends. False when this
// machine does not allow it; reason then says why.
bool EnterPrivateMountNamespace(std::string& reason);

// A mount that is undone when the guard ends. ok() is false (and error() says
// why) when the mount failed.
class ScopedMount {
 public:
  // A tmpfs of sizeBytes at target.
  static ScopedMount Tmpfs(const std::string& target, std::size_t sizeBytes);
  // folder bound read-only onto itself.
  static ScopedMount ReadOnlyBind(const std::string& folder);
  ScopedMount(ScopedMount&& other) noexcept;
  ScopedMount& operator=(ScopedMount&&) = delete;
  ~ScopedMount();
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // Changes the size of a tmpfs mount; false on failure.
  bool Resize(std::size_t sizeBytes);

 private:
  ScopedMount() = default;
  std::string target_;
  std::string error_;
};

}  // namespace orv::test::journal
