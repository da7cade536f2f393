#pragma once
// Folder copy, move and clean, and the journal of folder operations that the
// start-up repair replays after a crash.
//
// Crash-safety invariants of the journal, each against the failure it prevents:
//  1. The journal is rewritten whole through orv::WriteFileDurably (temporary
//     file, fsync, rename, fsync of the folder): a crash mid-write leaves the
//     old or the new journal, never a cut one that would lose every record.
//  2. RecordIOOperation returns only once the record is durable, so an operation
//     started after it is always known at the next start.
//  3. RemoveIOOperationRecord first flushes the file system holding the target
//     folder (syncfs), so a power cut cannot keep a half-copied target while
//     its record is already gone.
//  4. Replaying a record is idempotent: copies overwrite and cleaning an empty
//     or missing folder succeeds, so a replay cut short by another crash is
//     simply replayed again.
// Every folder and journal path must lie inside the app's own folders (the
// persistent data folder or the temporary cache, links followed); any other
// path, a relative one included, is refused with an error line and false.
// Failures are logged with the tag "OrvFileHelper" and returned as false.

#include <optional>
#include <string>
#include <string_view>

#include "journal/OrvIOOperations.h"
#include "journal/OrvIORecord.h"

class OrvFileHelper {
 public:
  static constexpr std::string_view TAG = "OrvFileHelper";
  static constexpr std::string_view DefaultOrvIORecordName = "OrvIORecord.txt";

  // The app's persistent data folder.
  static std::string DefaultOrvIORecordFolder();
  // The journal file for a folder and name; an absent or empty folder means
  // the default one.
  static std::string IORecordPath(const std::optional<std::string>& folderPath = std::nullopt,
                                  std::string_view fileName = DefaultOrvIORecordName);

  // Empties dir and keeps dir itself: sub-folders first, then files. A folder
  // of the app's that does not exist (or an empty path) counts as clean.
  static bool CleanDirectory(const std::string& dir);
  // Copies the tree below srcDir into targetDir, overwriting files of the same
  // name and keeping other files of the target. Refuses a target inside the
  // source. Links inside the tree are copied as links, never followed.
  static bool CopyDirectory(const std::string& srcDir, const std::string& targetDir);
  // CopyDirectory, then CleanDirectory of the source (which stays, empty).
  // Works across file systems.
  static bool MoveDirectory(const std::string& srcDir, const std::string& targetDir);

  // Adds or replaces the record of targetDir; true once it is durable.
  static bool RecordIOOperation(const std::string& srcDir, const std::string& targetDir, OrvIOOperations op,
                                const std::optional<std::string>& folderPath = std::nullopt,
                                std::string_view fileName = DefaultOrvIORecordName);
  // Removes the record of targetDir; true when it is gone (or was never there,
  // in which case the file is not touched).
  static bool RemoveIOOperationRecord(const std::string& targetDir,
                                      const std::optional<std::string>& folderPath = std::nullopt,
                                      std::string_view fileName = DefaultOrvIORecordName);
  // The journal, or none when there is no journal file (a folder in its place
  // counts as none, as does a file that cannot be read, which is logged).
  // Throws OrvIORecordParseError for a file that is not a journal.
  static std::optional<OrvIORecord> ReadIOOperationRecord(const std::optional<std::string>& folderPath = std::nullopt,
                                                          std::string_view fileName = DefaultOrvIORecordName);
};
