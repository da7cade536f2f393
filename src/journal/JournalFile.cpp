/*
 * Loads the journal from JSON, saves it back, and locks the folder around it. LoadJournal and
 * SaveJournal take no lock themselves, so a caller that reads, changes and writes must keep one
 * JournalLock alive across all three steps and check its status() first.
 */
#include "journal/JournalFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "base/DurableFile.h"
#include "base/FileOps.h"

namespace orv::journal {

JournalLoad LoadJournal(const std::string& path) {
  JournalLoad load;
  const auto type = filetree::TypeAt(path);
  if (!type) return load;
  if (*type != FolderEntryType::File) {
    load.state = JournalState::NotAFile;
    load.error = "'" + path + "' is not a file";
    return load;
  }
  // Checked before reading, so an oversized file is never pulled into memory. If Stat fails, the
  // read below gets to report the reason.
  if (struct stat st{}; CurrentFileOps().Stat(path.c_str(), &st) == 0 &&
                        static_cast<std::uint64_t>(st.st_size) > OrvIORecord::kMaxBytes) {
    load.state = JournalState::Unparsable;
    load.error = "OrvIORecord a file of " + std::to_string(st.st_size) + " bytes, over the limit of " +
                 std::to_string(OrvIORecord::kMaxBytes);
    return load;
  }
  std::string text;
  if (filetree::FsStatus status = filetree::ReadWholeFile(path, text); !status) {
    load.state = JournalState::Unreadable;
    load.error = status.text();
    return load;
  }
  // Only a parse error becomes a state; other exceptions reach the caller.
  try {
    load.record = OrvIORecord::FromJSON(text);
    load.state = JournalState::Loaded;
  } catch (const OrvIORecordParseError& e) {
    load.state = JournalState::Unparsable;
    load.error = e.what();
  }
  return load;
}

JournalLock::JournalLock(const std::string& journalPath) {
  std::string folder = std::filesystem::path(journalPath).parent_path().string();
  // A bare file name has no parent part; its folder is the current one.
  if (folder.empty()) folder = ".";
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    if (errno != ENOENT) status_ = filetree::FsStatus::FromErrno("open", folder);
    return;
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    // A signal can interrupt the wait for another holder, which is no failure, so it waits again.
    if (errno == EINTR) continue;
    status_ = filetree::FsStatus::FromErrno("flock", folder);
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

JournalLock::~JournalLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

filetree::FsStatus SaveJournal(const std::string& path, const OrvIORecord& record) {
  if (const std::error_code ec = WriteFileDurably(path, record.ToJSON())) {
    return filetree::FsStatus::Failed("write '" + path + "': " + ec.message(), ec.value());
  }
  return {};
}

}  // namespace orv::journal
