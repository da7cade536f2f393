#include "journal/JournalFile.h"

#include <sys/stat.h>

#include <cstdint>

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
  try {
    load.record = OrvIORecord::FromJSON(text);
    load.state = JournalState::Loaded;
  } catch (const OrvIORecordParseError& e) {
    load.state = JournalState::Unparsable;
    load.error = e.what();
  }
  return load;
}

filetree::FsStatus SaveJournal(const std::string& path, const OrvIORecord& record) {
  if (const std::error_code ec = WriteFileDurably(path, record.ToJSON())) {
    return filetree::FsStatus::Failed("write '" + path + "': " + ec.message(), ec.value());
  }
  return {};
}

}  // namespace orv::journal
