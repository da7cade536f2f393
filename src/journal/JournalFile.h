#pragma once
// Reading and writing the journal file, shared by OrvFileHelper and the
// start-up repair, which needs to tell apart why a journal could not be read.

#include <string>

#include "journal/FileTree.h"
#include "journal/OrvIORecord.h"

namespace orv::journal {

enum class JournalState {
  Missing,     // no journal file
  Loaded,      // record holds the journal
  NotAFile,    // a folder or another kind of entry is in its place
  Unreadable,  // the file is there but reading it failed
  Unparsable,  // the file is not a journal (cut short, edited by hand)
};

struct JournalLoad {
  JournalState state = JournalState::Missing;
  OrvIORecord record;
  std::string error;  // why, unless Missing or Loaded
};

JournalLoad LoadJournal(const std::string& path);

// An exclusive lock on the folder that holds the journal at path, held while
// the object lives: a read-modify-write of the journal by another process (a
// second player, a tool) waits for this one instead of losing its records.
// The journal file itself cannot carry the lock, since every write replaces it.
class JournalLock {
 public:
  explicit JournalLock(const std::string& journalPath);
  ~JournalLock();
  JournalLock(const JournalLock&) = delete;
  JournalLock& operator=(const JournalLock&) = delete;

  // Why the lock could not be taken; a missing folder is no failure (there is
  // no journal to protect yet).
  const filetree::FsStatus& status() const { return status_; }

 private:
  int fd_ = -1;
  filetree::FsStatus status_;
};
filetree::FsStatus SaveJournal(const std::string& path, const OrvIORecord& record);

}  // namespace orv::journal
