/*
 * The steps around an asset download: prepare the manifests, decide which files to fetch, and tidy
 * what earlier runs left. The working copy is the server's manifest with a status per file, saved
 * in the download folder so that a later run can resume. CheckEarlierDownloads resets statuses
 * whose files are not whole, and CountToDownloadFiles then lists what is neither downloaded nor
 * installed. From that list PartialFilesOf names the partial files still wanted,
 * RemoveLeftoverPartialFiles deletes the others, and BytesToWrite sums the disk space needed.
 */
#include "update/AssetDownloadSteps.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "assets/InstalledPackage.h"
#include "assets/ManifestParseError.h"
#include "base/DurableFile.h"
#include "base/FileOps.h"
#include "base/OrvLogHelper.h"
#include "base/OrvPathHelper.h"
#include "engine/whole_file.h"
#include "engine/zip_reader.h"
#include "update/OrvFileDownloader.h"
#include "update/OrvHashHelper.h"
#include "update/PartialDownload.h"
#include "update/ZipPackageExtractor.h"

namespace orv {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A missing hash becomes an empty string. The unsigned char parameter matters because tolower is
// undefined for negative values other than EOF.
std::string Lower(const std::optional<std::string>& text) {
  std::string lower = text.value_or("");
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool IsDownloaded(std::int32_t status) {
  return status == static_cast<std::int32_t>(OrvDownloadFileStatus::DOWNLOADED);
}

// A manifest file that exists: its manifest, or none with the reason.
std::shared_ptr<OrvDownloadFileManifest> ReadManifestFile(const std::string& path, std::string& error) {
  std::string text;
  if (const engine::FileStatus read = engine::ReadWholeFile(path, text); read.failed()) {
    error = read.reason();
    return nullptr;
  }
  // Only parse errors become a reason and a null result; any other exception passes to the caller.
  try {
    return std::make_shared<OrvDownloadFileManifest>(OrvDownloadFileManifest::FromJSON(text));
  } catch (const ManifestParseError& e) {
    error = e.what();
    return nullptr;
  }
}

// With the error_code overload a path that cannot be examined counts as absent instead of
// throwing.
bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// Whether the file below folder is whole: its size and MD5 are the expected ones.
bool IsFileGood(const IOrvLogger& logger, const std::string& path, std::int64_t size,
                const std::optional<std::string>& hash) {
  std::error_code ec;
  const auto length = std::filesystem::file_size(path, ec);
  // The size is compared first, so a truncated file is refused without hashing it.
  if (ec || static_cast<std::int64_t>(length) != size) return false;
  try {
    const std::string md5 = OrvHashHelper::CalcFileMD5(path);
    // An empty digest is refused because a missing expected hash is also empty and the two would
    // match. Only the expected side is lowered, so the comparison relies on CalcFileMD5 returning
    // lower-case digits.
    return !md5.empty() && md5 == Lower(hash);
  } catch (const std::exception& e) {
    OrvLogHelper::LogError(
        logger, "PrepareBeforeDownload.CheckDownloadedFile ValidateMD5 filePath[" + path + "] error[" + e.what() + "]");
    return false;
  }
}

}  // namespace

std::string WorkingCopyText(const OrvDownloadFileManifest& manifest) {
  std::string text(kBom);
  text += manifest.ToJSON(false);
  return text;
}

bool SaveWorkingCopy(const IOrvLogger& logger, const OrvDownloadFileManifest& manifest, const std::string& path) {
  if (const FileStatus status = WriteFileDurably(path, WorkingCopyText(manifest)); status.failed()) {
    OrvLogHelper::LogError(logger, "SaveRemoteProjectManifest path[" + path + "] error[" + status.reason() + "]");
    return false;
  }
  return true;
}

// The order is the point here: text can mark files as DOWNLOADED, so their bytes are synced to
// disk before it is written. The other way round, a power cut could leave a manifest that vouches
// for files whose content was lost. If the sync fails, the manifest is not written and the earlier
// copy stays.
bool SaveWorkingCopyAfterFiles(const IOrvLogger& logger, const std::string& text, const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (const FileStatus status = SyncFileSystemOf(folder); status.failed()) {
    OrvLogHelper::LogError(logger,
                           "SaveRemoteProjectManifest SyncFiles folder[" + folder + "] error[" + status.reason() + "]");
    return false;
  }
  if (const FileStatus status = WriteFileDurably(path, text); status.failed()) {
    OrvLogHelper::LogError(logger, "SaveRemoteProjectManifest path[" + path + "] error[" + status.reason() + "]");
    return false;
  }
  return true;
}

// Returns the manifest to work on, or null when the folder cannot be made or the copy cannot be
// saved. The remote manifest must not be null, since its fields are read untested.
std::shared_ptr<OrvDownloadFileManifest> PrepareWorkingCopy(const IOrvLogger& logger,
                                                            std::shared_ptr<OrvDownloadFileManifest> remote,
                                                            const std::string& folder,
                                                            const std::string& manifestName) {
  if (!OrvPathHelper::EnsureDirectory(folder)) return nullptr;
  const std::string path = OrvPathHelper::Combine(folder, manifestName);
  // A temporary left by a write that a kill cut short would only take room.
  (void)RemoveLeftoverTemporaries(path);
  if (Exists(path)) {
    std::string error;
    if (auto copy = ReadManifestFile(path, error)) {
      // Both version and hash must match for the saved copy to win, and with it the statuses of
      // the earlier run. A copy of another version is overwritten below, and its statuses are
      // dropped with it.
      if (copy->Version == remote->Version && copy->Hash == remote->Hash) return copy;
    } else {
      OrvLogHelper::LogError(logger, "LoadWorkingProjectManifest path[" + path + "] error[" + error +
                                         "]; replaced by the server's manifest");
    }
  }
  if (!SaveWorkingCopy(logger, *remote, path)) return nullptr;
  return remote;
}

// Looks for the installed state in the update folder, then in the manifest the caller kept, then
// in the package. Null comes back only when the update folder cannot be made; if no source gives a
// manifest, the result is an empty one.
std::shared_ptr<OrvDownloadFileManifest> LoadCurrentManifest(const IOrvLogger& logger,
                                                             std::shared_ptr<OrvDownloadFileManifest> kept,
                                                             const std::string& updateFolder,
                                                             const std::string& packageFolder,
                                                             const std::string& manifestName) {
  if (!OrvPathHelper::EnsureDirectory(updateFolder)) return nullptr;
  const std::string path = OrvPathHelper::Combine(updateFolder, manifestName);
  // Each call makes a copy, so that changes to the result, such as those of
  // FlattenInstalledPackages, do not reach the shared empty manifest.
  auto empty = [] { return std::make_shared<OrvDownloadFileManifest>(*OrvDownloadFileManifest::GetEmptyManifest()); };
  if (Exists(path)) {
    std::string error;
    if (auto current = ReadManifestFile(path, error)) return current;
    OrvLogHelper::LogError(logger, "LoadCurrentProjectManifest path[" + path + "] error[" + error +
                                       "]; every file counts as not installed");
    // An unreadable manifest does not fall through to the kept or packaged one, which could
    // describe other files than those in the update folder.
    return empty();
  }
  if (kept) return kept;
  try {
    if (const auto bytes = ReadInnerFile(packageFolder, manifestName))
      return std::make_shared<OrvDownloadFileManifest>(OrvDownloadFileManifest::FromJSONBytes(*bytes));
  } catch (const std::exception& e) {
    OrvLogHelper::LogError(logger, "LoadCurrentProjectManifest package folder[" + packageFolder + "] name[" +
                                       manifestName + "] error[" + e.what() + "]; every file counts as not installed");
  }
  return empty();
}

// Gives each file inside a package its own entry in Details, because CountToDownloadFiles looks
// installed files up there alone. Without this step, files that came in packages would count as
// not installed.
void FlattenInstalledPackages(OrvDownloadFileManifest& current) {
  for (const auto& [key, files] : current.Packages)
    for (const OrvInPackageFileInfo& file : files)
      current.Details.Set(file.File.value_or(""), OrvDownloadFileInfo::CreateWithInPackageFileInfo(file));
}

// Gives no value when the folder cannot be made, true when at least one status was reset, and
// false when all stood. The statuses change only in memory; nothing is saved here.
std::optional<bool> CheckEarlierDownloads(const IOrvLogger& logger, OrvDownloadFileManifest& remote,
                                          const std::string& folder) {
  if (!OrvPathHelper::EnsureDirectory(folder)) return std::nullopt;
  bool changed = false;
  for (auto& [key, info] : remote.Details) {
    if (!IsDownloaded(info.Status)) continue;
    bool good = false;
    if (info.Type == static_cast<std::int32_t>(OrvDownloadFileType::ORIGINAL)) {
      good = IsFileGood(logger, OrvPathHelper::Combine(folder, key), info.Size, info.Hash);
    } else if (info.Type == static_cast<std::int32_t>(OrvDownloadFileType::PACKAGE)) {
      // A package is judged by the files unpacked from it and not by its archive. One bad file
      // resets the whole package, as does a package without a file list; an empty list passes.
      if (const auto* files = remote.Packages.Find(key)) {
        good = std::all_of(files->begin(), files->end(), [&](const OrvInPackageFileInfo& file) {
          return IsFileGood(logger, OrvPathHelper::Combine(folder, file.File.value_or("")), file.Size, file.Hash);
        });
      }
    }
    if (!good) {
      // Back at NONE, the file is considered again by CountToDownloadFiles, which skips those
      // marked as downloaded. An entry of an unknown type also ends up here, since nothing set
      // good.
      info.Status = static_cast<std::int32_t>(OrvDownloadFileStatus::NONE);
      changed = true;
    }
  }
  return changed;
}

void CountToDownloadFiles(const OrvDownloadFileManifest& remote, const OrvDownloadFileManifest& current,
                          std::deque<std::string>& toDownload, std::int64_t& totalSize) {
  toDownload.clear();
  totalSize = 0;
  auto installed = [&](const std::string& file, std::int64_t size, const std::optional<std::string>& hash) {
    const OrvDownloadFileInfo* have = current.Details.Find(file);
    // Hashes are compared without regard to case, and two missing hashes count as equal if the
    // sizes agree.
    return have && have->Size == size && Lower(have->Hash) == Lower(hash);
  };
  for (const auto& [key, info] : remote.Details) {
    if (IsDownloaded(info.Status)) continue;
    if (info.Type == static_cast<std::int32_t>(OrvDownloadFileType::ORIGINAL)) {
      if (installed(key, info.Size, info.Hash)) continue;
    } else if (info.Type == static_cast<std::int32_t>(OrvDownloadFileType::PACKAGE)) {
      const auto* files = remote.Packages.Find(key);
      // A package is skipped only when all its files are installed. If one of ten has changed, the
      // whole archive is listed and its full size counted.
      if (!files || std::all_of(files->begin(), files->end(), [&](const OrvInPackageFileInfo& file) {
            return installed(file.File.value_or(""), file.Size, file.Hash);
          }))
        continue;
    } else {
      continue;
    }
    toDownload.push_back(key);
    totalSize += info.Size;
  }
}

// Returns paths relative to folder, in the form RemoveLeftoversBelow builds while walking, so that
// the two can be compared as plain strings.
std::set<std::string> PartialFilesOf(const OrvDownloadFileManifest& remote, const std::deque<std::string>& keys,
                                     const std::string& remoteURL, const std::string& folder) {
  std::set<std::string> owned;
  for (const std::string& key : keys) {
    const OrvDownloadFileInfo* info = remote.Details.Find(key);
    if (!info) continue;
    std::string part;
    if (info->Type == static_cast<std::int32_t>(OrvDownloadFileType::ORIGINAL)) {
      part = PartialDownload::PartPathOf(key);
    } else if (info->Type == static_cast<std::int32_t>(OrvDownloadFileType::PACKAGE)) {
      // The archive's temporary name is derived from the full URL, so this must be the same
      // remoteURL the download uses; otherwise its partial archive would not be recognised and
      // would be deleted.
      const std::string archive = OrvFileDownloader::PackageTempPathOf(OrvPathHelper::Combine(remoteURL, key), folder);
      part = std::filesystem::path(archive).filename().string();
    } else {
      continue;
    }
    // The record's name is taken before the next line moves part away.
    owned.insert(PartialDownload::RecordPathOf(part));
    owned.insert(std::move(part));
  }
  return owned;
}

namespace {

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Accepts partial files, their records, extraction temporaries, and package archives with their
// records. An archive needs both the prefix and the .zip ending, so an ordinary .zip among the
// assets is left alone.
bool IsPartialFileName(std::string_view name) {
  const std::string part(PartialDownload::kPartSuffix);
  if (EndsWith(name, part) || EndsWith(name, part + std::string(PartialDownload::kRecordSuffix))) return true;
  if (EndsWith(name, kZipExtractTempSuffix)) return true;
  if (!name.starts_with(OrvFileDownloader::kPackageTempPrefix)) return false;
  return EndsWith(name, ".zip") || EndsWith(name, std::string(".zip") + std::string(PartialDownload::kRecordSuffix));
}

// Walks the tree depth first. Here relative is the path below folder, empty at the top, and
// keptRecords may be null when the caller does not need the list.
void RemoveLeftoversBelow(const IOrvLogger& logger, const std::string& folder, const std::string& relative,
                          const std::set<std::string>& owned, std::vector<std::string>& removed,
                          KeptRecords* keptRecords) {
  FileOps& ops = CurrentFileOps();
  std::vector<FolderEntry> entries;
  const std::string here = relative.empty() ? folder : OrvPathHelper::Combine(folder, relative);
  if (ops.ListFolder(here.c_str(), entries) != 0) {
    // A folder that is not there holds no records; one that cannot be read may.
    if (keptRecords && errno != ENOENT) keptRecords->complete = false;
    return;
  }
  for (const FolderEntry& entry : entries) {
    // Joined with a plain slash to match the keys in owned; a file at the top level is just its
    // name, as PartialFilesOf gives for archives.
    const std::string path = relative.empty() ? entry.name : relative + "/" + entry.name;
    if (entry.type == FolderEntryType::Folder) {
      RemoveLeftoversBelow(logger, folder, path, owned, removed, keptRecords);
      continue;
    }
    // Entries that are neither folders nor regular files are never deleted, whatever their name.
    if (entry.type != FolderEntryType::File || !IsPartialFileName(entry.name)) continue;
    if (owned.count(path)) {
      // Only the record's path is collected, not that of the partial file it belongs to.
      if (keptRecords && EndsWith(entry.name, PartialDownload::kRecordSuffix)) keptRecords->paths.push_back(path);
      continue;
    }
    const std::string full = OrvPathHelper::Combine(folder, path);
    // A file that cannot be removed is logged and left out of removed, and the walk goes on.
    if (ops.Unlink(full.c_str()) != 0) {
      OrvLogHelper::LogError(logger, "DownloadFilesAsync RemoveLeftoverPartialFile path[" + full + "] error[" +
                                         std::strerror(errno) + "]");
      continue;
    }
    OrvLogHelper::LogWarning(logger, "DownloadFilesAsync RemoveLeftoverPartialFile path[" + full + "]");
    removed.push_back(path);
  }
}

}  // namespace

std::vector<std::string> RemoveLeftoverPartialFiles(const IOrvLogger& logger, const std::string& folder,
                                                    const std::set<std::string>& owned, KeptRecords* keptRecords) {
  std::vector<std::string> removed;
  RemoveLeftoversBelow(logger, folder, "", owned, removed, keptRecords);
  return removed;
}

// Counts a package twice over, once as the archive and once as its unpacked files: an archive of
// 40 bytes holding files of 60 and 30 adds 130. Keys the manifest does not know add nothing.
std::uint64_t BytesToWrite(const OrvDownloadFileManifest& remote, const std::deque<std::string>& keys) {
  // Negative sizes count as 0; cast directly, -1 would become 18446744073709551615.
  auto bytes = [](std::int64_t size) { return static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0)); };
  std::uint64_t total = 0;
  for (const std::string& key : keys) {
    const OrvDownloadFileInfo* info = remote.Details.Find(key);
    if (!info) continue;
    total += bytes(info->Size);
    if (info->Type != static_cast<std::int32_t>(OrvDownloadFileType::PACKAGE)) continue;
    if (const auto* files = remote.Packages.Find(key))
      for (const OrvInPackageFileInfo& file : *files) total += bytes(file.Size);
  }
  return total;
}

}  // namespace orv
