#include "journal/JournalFile.h"

#include "base/DurableFile.h"
#include "engine/whole_file.h"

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
  std::string text;
  if (FileStatus status = engine::ReadWholeFile(path, text); status.failed()) {
    load.state = JournalState::Unreadable;
    load.error = status.text();
    return load;
  }
  try {
    load.record = OrvIORecord::FromJSON(text);
    load.state = JournalState::Loaded;
  } catch (const OrvIORecordParseError& e) {
    load.state = JournalState::Unparsable;
    load.error = e.what();
  }
  return load;
}

FileStatus SaveJournal(const std::string& path, const OrvIORecord& record) {
  return WriteFileDurably(path, record.ToJSON());
}

}  // namespace orv::journal
