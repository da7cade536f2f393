#pragma once
// One data folder, one player: a second player on the same folder would
// interleave its journal, update folders and boot records with the first's.
// The lock is a POSIX record lock on "OrvDataFolder.lock" inside the folder,
// so the system releases it however the holder ends, and a second player can
// ask the system which process holds it.

#include <string>

namespace orvplayer {

class DataFolderLock {
 public:
  static constexpr const char* kFileName = "OrvDataFolder.lock";

  DataFolderLock() = default;
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  // Takes the lock for the life of this object without waiting. False with
  // the reason in error: "the data folder [DIR] is in use by process N", or
  // why the lock file could not be used.
  bool Take(const std::string& dataFolder, std::string& error);

 private:
  int fd_ = -1;
};

}  // namespace orvplayer
