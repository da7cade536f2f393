#pragma once
// The one way the system writes a file that must survive a crash.
//
// Invariants, each against the failure it prevents:
//  1. The bytes go to a temporary file in the target's own folder, so the final
//     rename never crosses file systems (a copy could be cut short).
//  2. The temporary file is flushed and fsync'ed before the rename, so a power
//     cut after the rename cannot expose a file whose data never reached disk.
//  3. rename() replaces the target atomically: readers see the old or the new
//     file, never a mix.
//  4. The folder is fsync'ed after the rename, so the new name itself is durable.
// On failure the temporary file is removed and the target is left as it was.
// Every call goes through orv::CurrentFileOps(), so tests can fail any of them.

#include <string>
#include <string_view>

#include "base/FileOps.h"

namespace orv {

FileStatus WriteFileDurably(const std::string& path, std::string_view bytes);

// fsync of a folder, so a rename or unlink inside it is durable.
FileStatus SyncFolder(const std::string& folder);

// syncfs of the file system holding folder: every file and folder written on
// it so far is durable, with one call for many files.
FileStatus SyncFileSystemOf(const std::string& folder);

// Removes the temporary files that writes of path left behind when the process
// was killed between creating and renaming them. Call it only while nothing
// else writes path.
FileStatus RemoveLeftoverTemporaries(const std::string& path);

}  // namespace orv
