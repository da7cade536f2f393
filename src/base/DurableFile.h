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
//
// What already sits at the target decides:
//  - nothing, or a regular file: written as above;
//  - a link: written through, the link kept. The file the link leads to is
//    replaced in its own folder; a link that leads to nothing or to anything
//    but a regular file is refused;
//  - anything else (a folder, a device such as /dev/full, a pipe, a socket):
//    refused, never replaced by a file.

#include <string>
#include <string_view>
#include <system_error>

namespace orv {

enum class DurableWriteError {
  NotARegularFile = 1,  // the target exists and is a folder, device, pipe or socket
  LinkToNothing,        // the target is a link that leads to no file
};
const std::error_category& DurableWriteCategory();
std::error_code make_error_code(DurableWriteError error);

std::error_code WriteFileDurably(const std::string& path, std::string_view bytes);

// fsync of a folder, so a rename or unlink inside it is durable.
std::error_code SyncFolder(const std::string& folder);

// syncfs of the file system holding folder: every file and folder written on
// it so far is durable, with one call for many files.
std::error_code SyncFileSystemOf(const std::string& folder);

// Removes the temporary files that writes of path left behind when the process
// was killed between creating and renaming them. Call it only while nothing
// else writes path.
std::error_code RemoveLeftoverTemporaries(const std::string& path);

}  // namespace orv

template <>
struct std::is_error_code_enum<orv::DurableWriteError> : std::true_type {};
