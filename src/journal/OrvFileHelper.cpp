/*
 * Cleans, copies and moves folders, and keeps a journal of such operations in a file. Paths go
 * through orv::OutsideAppFolders before anything is changed, and failures are logged and mostly
 * returned as false. CopyDirectory, CleanDirectory and MoveDirectory do not touch the journal: the
 * caller records an operation with RecordIOOperation and drops the entry with
 * RemoveIOOperationRecord once the work is done. Those two hold a JournalLock from load to save.
 */
#include "journal/OrvFileHelper.h"

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "base/AppFolders.h"
#include "base/OrvLogHelper.h"
#include "engine/application.h"
#include "journal/FileTree.h"
#include "journal/JournalFile.h"

using orv::FolderEntry;
using orv::FolderEntryType;
using orv::filetree::FsStatus;

namespace {

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The target reached through links (a link to the source, say) must not lie
// inside the source either, or the copy would feed on itself.
bool InsideThroughLinks(const std::string& target, const std::string& source) {
  std::error_code ec1, ec2;
  // weakly_canonical resolves the part of a path that exists, so a target still to be created
  // works too. If either path cannot be resolved the answer is false, and only the caller's
  // comparison of the plain paths counts.
  const auto t = std::filesystem::weakly_canonical(target, ec1);
  const auto s = std::filesystem::weakly_canonical(source, ec2);
  return !ec1 && !ec2 && orv::filetree::IsSameOrInside(t.string(), s.string());
}

void LogCopyFailure(const std::string& src, const std::string& target, const FsStatus& status) {
  OrvLogHelper::LogError(OrvFileHelper::TAG,
                         "CopyDirectory srcDir[" + src + "] to targetDir[" + target + "] error[" + status.text() + "]");
}

// Copies one folder level and recurses; src and target are full paths. Only the
// root of the target may be a link to a folder: below it links are replaced.
bool CopyTree(const std::string& src, const std::string& target, bool isRoot) {
  orv::FileOps& ops = orv::CurrentFileOps();
  if (FsStatus status = orv::filetree::MakeFolders(target, isRoot); !status) {
    LogCopyFailure(src, target, status);
    return false;
  }
  std::vector<FolderEntry> entries;
  if (ops.ListFolder(src.c_str(), entries) != 0) {
    LogCopyFailure(src, target, FsStatus::FromErrno("list", src));
    return false;
  }
  // Files and links of this level come first, so a failure here stops the copy before any
  // sub-folder is entered.
  for (const auto& e : entries) {
    if (e.type == FolderEntryType::Folder) continue;
    const std::string from = Join(src, e.name), to = Join(target, e.name);
    // An entry of another kind, such as a socket, fails the copy instead of being skipped.
    // MoveDirectory relies on this, as it empties the source after a true result.
    FsStatus status;
    if (e.type == FolderEntryType::File)
      status = orv::filetree::CopyFile(from, to);
    else if (e.type == FolderEntryType::Link)
      status = orv::filetree::CopyLink(from, to);
    else
      status = FsStatus::Failed("'" + from + "' is not a file, folder or link");
    if (!status) {
      LogCopyFailure(src, target, status);
      return false;
    }
  }
  for (const auto& e : entries) {
    if (e.type != FolderEntryType::Folder) continue;
    // The deeper call has logged its own failure, so it is only passed up.
    if (!CopyTree(Join(src, e.name), Join(target, e.name), false)) return false;
  }
  return true;
}

std::string OpText(OrvIOOperations op) { return std::to_string(static_cast<int>(op)); }

// Why the operation must not touch one of its folders: "srcDir: outside ...".
std::optional<std::string> Refusal(std::initializer_list<std::pair<std::string_view, const std::string*>> paths) {
  // Checked in the order given; the first refused path supplies the reason.
  for (const auto& [name, path] : paths) {
    if (auto why = orv::OutsideAppFolders(*path)) return std::string(name) + " " + *path + ": " + *why;
  }
  return std::nullopt;
}

}  // namespace

std::string OrvFileHelper::DefaultOrvIORecordFolder() { return engine::Application::persistentDataPath(); }

std::string OrvFileHelper::IORecordPath(const std::optional<std::string>& folderPath, std::string_view fileName) {
  // An empty folder name means the default folder, just as an absent one does.
  const std::string folder = folderPath && !folderPath->empty() ? *folderPath : DefaultOrvIORecordFolder();
  if (folder.empty()) return std::string(fileName);
  return folder.back() == '/' ? folder + std::string(fileName) : folder + "/" + std::string(fileName);
}

bool OrvFileHelper::CleanDirectory(const std::string& dir) {
  if (dir.empty()) return true;
  if (auto why = orv::OutsideAppFolders(dir)) {
    OrvLogHelper::LogError(TAG, "CleanDirectory dir[" + dir + "] error[" + *why + "]");
    return false;
  }
  // A missing folder, or something else in its place, leaves nothing to clean and counts as
  // success. A link to a folder is followed here, so the contents of that folder are deleted.
  if (orv::filetree::TypeAt(dir) != FolderEntryType::Folder) return true;
  if (FsStatus status = orv::filetree::RemoveContents(dir); !status) {
    OrvLogHelper::LogError(TAG, "CleanDirectory dir[" + dir + "] error[" + status.text() + "]");
    return false;
  }
  return true;
}

bool OrvFileHelper::CopyDirectory(const std::string& srcDir, const std::string& targetDir) {
  if (auto why = Refusal({{"srcDir", &srcDir}, {"targetDir", &targetDir}})) {
    OrvLogHelper::LogError(TAG,
                           "CopyDirectory srcDir[" + srcDir + "] to targetDir[" + targetDir + "] error[" + *why + "]");
    return false;
  }
  const std::string src = orv::filetree::FullPath(srcDir);
  const std::string target = orv::filetree::FullPath(targetDir);
  // The first test catches a copy of "/a/b" to itself or to "/a/b/c", the second the same case
  // reached through a link. A source that lies inside the target is let through.
  if (orv::filetree::IsSameOrInside(target, src) ||
      (!src.empty() && !target.empty() && InsideThroughLinks(target, src))) {
    OrvLogHelper::LogError(TAG, "CopyDirectory can't copy parentDir[" + src + "] to subDir[" + target + "]");
    return false;
  }
  if (orv::filetree::TypeAt(src) != FolderEntryType::Folder) {
    OrvLogHelper::LogError(TAG, "CopyDirectory srcDir[" + src + "] doesn't exist!");
    return false;
  }
  // Merges into the target: entries that the source lacks stay there. A caller that needs an exact
  // copy has to clean the target first.
  return CopyTree(src, target, true);
}

bool OrvFileHelper::MoveDirectory(const std::string& srcDir, const std::string& targetDir) {
  // The source is emptied only after a complete copy, so a failed copy leaves it whole. srcDir
  // itself remains as an empty folder. False can also mean that the copy succeeded and the
  // cleaning did not.
  return CopyDirectory(srcDir, targetDir) && CleanDirectory(srcDir);
}

bool OrvFileHelper::RecordIOOperation(const std::string& srcDir, const std::string& targetDir, OrvIOOperations op,
                                      const std::optional<std::string>& folderPath, std::string_view fileName) {
  const auto fail = [&](const std::string& why) {
    OrvLogHelper::LogError(TAG, "RecordIOOperation srcDir[" + srcDir + "] targetDir[" + targetDir + "] op[" +
                                    OpText(op) + "] error[" + why + "]");
    return false;
  };
  const std::string folder = folderPath && !folderPath->empty() ? *folderPath : DefaultOrvIORecordFolder();
  const std::string path = IORecordPath(folderPath, fileName);
  // Only folders of the app are journalled: the start-up repair acts on them.
  if (auto why = Refusal({{"srcDir", &srcDir}, {"targetDir", &targetDir}, {"journal", &path}})) return fail(*why);
  // Must come before the lock: JournalLock opens this folder and reports a missing one as no
  // failure, so the code below would run without a lock.
  if (FsStatus status = orv::filetree::MakeFolders(orv::filetree::FullPath(folder)); !status) {
    return fail(status.text());
  }
  // Held until the method returns, so no other holder of the lock can save between the load and
  // the save below.
  const orv::journal::JournalLock lock(path);
  if (!lock.status()) return fail(lock.status().text());
  orv::journal::JournalLoad load = orv::journal::LoadJournal(path);
  // A journal that is there but cannot be used is left alone, since saving over it would lose its
  // entries. A missing one starts as an empty record.
  if (load.state != orv::journal::JournalState::Missing && load.state != orv::journal::JournalState::Loaded) {
    return fail(load.error);
  }
  // The key is targetDir as passed, not its full path, so RemoveIOOperationRecord should be given
  // the same spelling.
  load.record.OpInfoDict.Set(targetDir, OrvIOEntry{targetDir, srcDir, op});
  if (FsStatus status = orv::journal::SaveJournal(path, load.record); !status) return fail(status.text());
  return true;
}

bool OrvFileHelper::RemoveIOOperationRecord(const std::string& targetDir, const std::optional<std::string>& folderPath,
                                            std::string_view fileName) {
  const auto fail = [&](const std::string& why) {
    OrvLogHelper::LogError(TAG, "RemoveIOOperationRecord targetDir[" + targetDir + "] error[" + why + "]");
    return false;
  };
  const std::string path = IORecordPath(folderPath, fileName);
  // Only the journal's own path can be refused here. targetDir is not, so that an entry for a
  // folder outside the app can still be removed.
  if (auto why = Refusal({{"journal", &path}})) return fail(*why);
  const orv::journal::JournalLock lock(path);
  if (!lock.status()) return fail(lock.status().text());
  orv::journal::JournalLoad load = orv::journal::LoadJournal(path);
  if (load.state == orv::journal::JournalState::Missing) return true;
  if (load.state != orv::journal::JournalState::Loaded) return fail(load.error);
  // No such entry counts as success, so the call can be repeated, and the file is not rewritten.
  if (!load.record.OpInfoDict.Find(targetDir)) return true;
  // What the operation wrote must be on disk before its record goes. A record
  // of a folder outside the app (a refused journal entry) wrote nothing.
  if (FsStatus status = orv::OutsideAppFolders(targetDir) ? FsStatus() : orv::filetree::SyncFileSystemOf(targetDir);
      !status)
    return fail(status.text());
  // Reached only after a successful flush; if that fails, the entry stays in the journal.
  load.record.OpInfoDict.Remove(targetDir);
  if (FsStatus status = orv::journal::SaveJournal(path, load.record); !status) return fail(status.text());
  return true;
}

std::optional<OrvIORecord> OrvFileHelper::ReadIOOperationRecord(const std::optional<std::string>& folderPath,
                                                                std::string_view fileName) {
  const std::string path = IORecordPath(folderPath, fileName);
  if (auto why = Refusal({{"journal", &path}})) {
    OrvLogHelper::LogError(TAG, "ReadIOOperationRecord path[" + path + "] error[" + *why + "]");
    return std::nullopt;
  }
  // Read without a JournalLock, so the result may be out of date by the time it is used. Changes
  // belong in the two methods above, which load again under the lock.
  orv::journal::JournalLoad load = orv::journal::LoadJournal(path);
  // A caller has to expect three outcomes: the record, none, or an OrvIORecordParseError for
  // content that is not a journal. None is logged when reading failed, but not when the file is
  // missing or is not a file.
  switch (load.state) {
    case orv::journal::JournalState::Loaded: return std::move(load.record);
    case orv::journal::JournalState::Unparsable: throw OrvIORecordParseError(load.error);
    case orv::journal::JournalState::Unreadable:
      OrvLogHelper::LogError(TAG, "ReadIOOperationRecord path[" + path + "] error[" + load.error + "]");
      return std::nullopt;
    case orv::journal::JournalState::Missing:
    case orv::journal::JournalState::NotAFile: return std::nullopt;
  }
  return std::nullopt;
}
