#pragma once
// The file-level steps of an update run (OrvAssetDownloader), apart from the
// run's bookkeeping so each can be tested on real folders: the working copy
// of the server's manifest, the current manifest, the check of earlier
// downloads, the count of what to download and the room it needs.
//
// Crash-safety invariants of the working copy, each against the failure it
// prevents:
//  1. It is written only through orv::WriteFileDurably, so a kill mid-write
//     leaves the old or the new copy, never a cut one that loses every mark.
//  2. A working copy with new DOWNLOADED marks is written only after the file
//     system holding the folder was flushed (syncfs), so a mark that reached
//     the disk never names a file (or folder entry) that did not. The files
//     themselves are renamed into place without fsyncs of their own: one
//     flush per save serves every file finished since the last one.
//  3. A copy that cannot be read is replaced by the server's manifest: marks
//     are lost (the files are downloaded again), never trusted blindly.
//  4. Every mark is re-checked against the file on disk at the start of a
//     run (size and MD5), so a file changed or cut since is downloaded again.
//
// Failures are logged with the downloader as logger; the steps that can end a
// run return the failure as text, already logged.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/IOrvLogger.h"
#include "update/OrvDownloadFileManifest.h"

namespace orv {

// The manifest as the system writes its copies: UTF-8 with a byte-order mark.
std::string WorkingCopyText(const OrvDownloadFileManifest& manifest);
// Writes the working copy durably; false when it cannot (logged).
bool SaveWorkingCopy(const IOrvLogger& logger, const OrvDownloadFileManifest& manifest, const std::string& path);
// Flushes the file system of the downloaded files, then writes text (a
// working copy with new marks) durably; false when either fails (logged).
bool SaveWorkingCopyAfterFiles(const IOrvLogger& logger, const std::string& text, const std::string& path);

// Step 3 (worker thread). Creates folder; when its working copy parses and has
// the server's Version and Hash, that copy (with its marks) comes back;
// otherwise the server's manifest is written there and comes back. None when
// the folder cannot be created or the copy cannot be written.
std::shared_ptr<OrvDownloadFileManifest> PrepareWorkingCopy(const IOrvLogger& logger,
                                                            std::shared_ptr<OrvDownloadFileManifest> remote,
                                                            const std::string& folder, const std::string& manifestName);

// Step 4 (main thread). The manifest installed in updateFolder; else `kept`
// when there is one; else the installed package's copy below packageFolder;
// else an empty manifest. A copy that exists but cannot be read counts as
// empty (logged), so the run repairs the folder. None when updateFolder
// cannot be created.
std::shared_ptr<OrvDownloadFileManifest> LoadCurrentManifest(const IOrvLogger& logger,
                                                             std::shared_ptr<OrvDownloadFileManifest> kept,
                                                             const std::string& updateFolder,
                                                             const std::string& packageFolder,
                                                             const std::string& manifestName);

// Step 5: every file of an installed package becomes a DOWNLOADED entry of its own.
void FlattenInstalledPackages(OrvDownloadFileManifest& current);

// Step 6 (worker thread). Resets to NONE every DOWNLOADED mark of remote whose
// file (or one of whose package's files) below folder is missing, of another
// size or another MD5. Returns whether any mark changed, or none when folder
// cannot be created.
std::optional<bool> CheckEarlierDownloads(const IOrvLogger& logger, OrvDownloadFileManifest& remote,
                                          const std::string& folder);

// Step 7. The keys of remote to download, in Details order, and the sum of
// their sizes.
void CountToDownloadFiles(const OrvDownloadFileManifest& remote, const OrvDownloadFileManifest& current,
                          std::deque<std::string>& toDownload, std::int64_t& totalSize);

// The names of the files a download of keys may resume from, relative to
// folder: "<key>.orvpart" and its ".resume" record for a file, the package's
// temporary archive and its record for a package.
std::set<std::string> PartialFilesOf(const OrvDownloadFileManifest& remote, const std::deque<std::string>& keys,
                                     const std::string& remoteURL, const std::string& folder);

// At the start of the download step (worker thread): removes from below
// folder every partial file (".orvpart", ".orvpart.resume", ".orvextract",
// ".orv-package-*.zip" and its record) that is not in owned, each with a
// warning line, so an install that moves the folder's content moves only
// whole files. Links are neither followed nor removed. The relative paths
// removed, in walk order; keptRecords, when given, gets the resume records
// that stay (owned ones found on the way).
struct KeptRecords {
  std::vector<std::string> paths;  // relative to the folder
  bool complete = true;            // false: a folder could not be listed
};
std::vector<std::string> RemoveLeftoverPartialFiles(const IOrvLogger& logger, const std::string& folder,
                                                    const std::set<std::string>& owned,
                                                    KeptRecords* keptRecords = nullptr);

// What downloading keys will write at most: each file, each package's archive
// (kept beside its target while it is extracted) and the files inside it.
std::uint64_t BytesToWrite(const OrvDownloadFileManifest& remote, const std::deque<std::string>& keys);

}  // namespace orv
