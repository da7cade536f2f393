/*
 * Repairs the app's folders at start: it finishes journalled operations, removes folders of an
 * older layout and empties an update folder that is older than the package. Run calls the three
 * checks in that order and merges their reports, in which Touch has noted the folders about to
 * change. The replay calls OrvFileHelper directly, since its records already exist, while the two
 * later checks go through OrvJournalledIO and so write records of their own. The manifest is
 * reloaded at most once, at the end.
 */
#include "journal/OrvStartupRepair.h"

#include <cerrno>
#include <exception>

#include "base/AppFolders.h"
#include "base/DurableFile.h"
#include "base/FileOps.h"
#include "base/OrvLogHelper.h"
#include "base/OrvPathHelper.h"
#include "engine/application.h"
#include "engine/log.h"
#include "journal/FileTree.h"
#include "journal/JournalFile.h"
#include "journal/ObsoletePathHelper.h"
#include "journal/OrvFileHelper.h"
#include "journal/OrvJournalledIO.h"
#include "journal/OrvVersion.h"

using orv::FolderEntryType;
using orv::journal::JournalState;

namespace {

void LogError(const std::string& msg) { OrvLogHelper::LogError(OrvStartupRepair::TAG, msg); }

// What the repair did, for whoever wonders why a folder changed at start:
// straight to the engine log, whatever the helper's switches say.
void LogDone(const std::string& msg) { engine::Log::Info("[" + std::string(OrvStartupRepair::TAG) + "]:" + msg); }

// Called before the work starts, because a failed or partial operation may have changed the folder
// too. The flags are only ever set, so one report can gather several folders.
void Touch(OrvRepairReport& report, const std::string& folder) {
  report.changedAnyFolder = true;
  if (orv::filetree::Overlap(folder, OrvStartupRepair::UpdateDataPath())) report.changedUpdateFolder = true;
}

// Moves an unparsable journal aside for inspection and starts an empty one.
void SetAside(const std::string& journal, const std::string& parseError) {
  // Held until the function returns, so that the check, the rename and the new journal are one
  // step to others using the lock.
  const orv::journal::JournalLock lock(journal);
  // Another writer may have replaced it since it was read.
  if (orv::journal::LoadJournal(journal).state != JournalState::Unparsable) return;
  const std::string copy = orv::filetree::AsideName(journal, "unreadable");
  LogError("CheckUnfinishedIOOperations journal[" + journal + "] error[" + parseError + "] copy[" + copy + "]");
  // If the rename fails, the unreadable text is still in place and saving an empty journal would
  // overwrite it, so stop here.
  if (orv::CurrentFileOps().Rename(journal.c_str(), copy.c_str()) != 0) {
    LogError("CheckUnfinishedIOOperations journal[" + journal + "] copy[" + copy + "] error[" +
             orv::filetree::FsStatus::FromErrno("rename", journal).text() + "]");
    return;
  }
  if (orv::filetree::FsStatus status = orv::journal::SaveJournal(journal, OrvIORecord{}); !status) {
    LogError("CheckUnfinishedIOOperations journal[" + journal + "] error[" + status.text() + "]");
    return;
  }
  LogDone("the journal [" + journal + "] could not be read; it is kept aside as [" + copy +
          "] and a new, empty journal started");
}

// Why a replay must not act on the entry's folders: a journal names folders
// of the app only, so anything else is damage or an attack, never finished.
std::optional<std::string> RefusedEntry(const OrvIOEntry& entry) {
  // NONE and unknown numbers pass unchecked because the replay loop skips them without touching a
  // folder.
  if (entry.Op != OrvIOOperations::MOVEFROM && entry.Op != OrvIOOperations::REMOVE) return std::nullopt;
  if (auto why = orv::OutsideAppFolders(entry.TargetDir)) return "targetDir " + *why;
  // A REMOVE acts on its target only; its source is the target again.
  if (entry.Op == OrvIOOperations::MOVEFROM) {
    if (auto why = orv::OutsideAppFolders(entry.SrcDir)) return "srcDir " + *why;
  }
  return std::nullopt;
}

bool HasMarker(const std::string& folder) {
  for (std::string_view marker : {ObsoletePathHelper::VersionManifestName, ObsoletePathHelper::ProjectManifestName}) {
    if (orv::filetree::TypeAt(OrvPathHelper::Combine(folder, marker)) == FolderEntryType::File) return true;
  }
  return false;
}

// The deletion is journalled, so if a crash cuts it short the next start's replay empties what is
// left.
void DeleteObsolete(OrvRepairReport& report, const std::string& folder) {
  Touch(report, folder);
  OrvJournalledIO::Delete(folder);
  LogDone("removed the update folder of the old layout [" + folder + "]");
}

// One manifest's version, or none after logging why the comparison is skipped.
std::optional<OrvBundleManifestVersion> LoadVersion(const std::function<OrvBundleManifestVersion()>& load,
                                                    std::string_view which) {
  // An unset hook, a manifest not found and a loader that throws all end as none, which makes the
  // caller skip the comparison.
  if (!load) return std::nullopt;
  try {
    OrvBundleManifestVersion version = load();
    if (!version.found) return std::nullopt;
    return version;
  } catch (const std::exception& e) {
    LogError("CheckInnerOuterVersion " + std::string(which) + "Manifest error[" + e.what() + "]");
  } catch (...) {
    LogError("CheckInnerOuterVersion " + std::string(which) + "Manifest error[unknown failure]");
  }
  return std::nullopt;
}

}  // namespace

std::string OrvStartupRepair::UpdateDataPath() {
  return OrvPathHelper::Combines(std::vector<std::string>{engine::Application::persistentDataPath(),
                                                          engine::Application::productName(), "Updates"});
}

OrvRepairReport OrvStartupRepair::CheckUnfinishedIOOperations() {
  OrvRepairReport report;
  const std::string journal = OrvFileHelper::IORecordPath();
  if (const std::error_code ec = orv::RemoveLeftoverTemporaries(journal)) {
    LogError("CheckUnfinishedIOOperations journal[" + journal + "] error[leftover temporary files: " + ec.message() +
             "]");
  }
  // A copy in memory: removing records below rewrites the file and leaves the list being walked
  // unchanged.
  orv::journal::JournalLoad load = orv::journal::LoadJournal(journal);
  switch (load.state) {
    case JournalState::Missing: return report;
    case JournalState::Loaded: break;
    case JournalState::Unparsable: SetAside(journal, load.error); return report;
    // Only unparsable text is set aside; here the journal's path is left as it is for a later
    // start.
    case JournalState::NotAFile:
    case JournalState::Unreadable:
      LogError("CheckUnfinishedIOOperations journal[" + journal + "] error[" + load.error + "]");
      return report;
  }

  for (const auto& [key, entry] : load.record.OpInfoDict) {
    const std::string what = "CheckUnfinishedIOOperations targetDir[" + entry.TargetDir + "] srcDir[" + entry.SrcDir +
                             "] op[" + std::to_string(static_cast<int>(entry.Op)) + "]";
    if (auto why = RefusedEntry(entry)) {
      LogError(what + " error[" + *why + "; the record is dropped]");
      OrvFileHelper::RemoveIOOperationRecord(key);
      continue;
    }
    bool done;
    bool hopeless = false;  // no later start could finish it either
    if (entry.Op == OrvIOOperations::MOVEFROM) {
      Touch(report, entry.TargetDir);
      Touch(report, entry.SrcDir);
      // Judged before the move runs and consulted only if it fails. A move from /d/A to /d/A/B is
      // hopeless, since the target lies inside the source, as is one whose source is no longer a
      // folder.
      hopeless = orv::filetree::TypeAt(entry.SrcDir) != FolderEntryType::Folder ||
                 orv::filetree::IsSameOrInside(orv::filetree::FullPath(entry.TargetDir),
                                               orv::filetree::FullPath(entry.SrcDir));
      done = OrvFileHelper::MoveDirectory(entry.SrcDir, entry.TargetDir);
    } else if (entry.Op == OrvIOOperations::REMOVE) {
      Touch(report, entry.TargetDir);
      done = OrvFileHelper::CleanDirectory(entry.TargetDir);
    } else {
      // Nothing was done, so the record stays in the journal and the report is unchanged.
      continue;
    }
    if (done) {
      // The record is found by its key, which is read separately from TargetDir and may differ
      // from it in a damaged journal.
      OrvFileHelper::RemoveIOOperationRecord(key);
      LogDone(entry.Op == OrvIOOperations::MOVEFROM
                  ? "replayed an unfinished move from the journal: [" + entry.SrcDir + "] to [" + entry.TargetDir + "]"
                  : "replayed an unfinished removal from the journal: emptied [" + entry.TargetDir + "]");
    } else if (hopeless) {
      LogError(what +
               " error[the move can never finish (its source is gone or holds its target); the record is "
               "dropped]");
      OrvFileHelper::RemoveIOOperationRecord(key);
    } else {
      LogError(what + " error[the replay failed; the record is kept for the next start]");
    }
  }
  return report;
}

OrvRepairReport OrvStartupRepair::CheckOuterObsoleteVersion() {
  OrvRepairReport report;
  const std::string hotfix = ObsoletePathHelper::AppHotfixResPath();
  const std::string temporary = ObsoletePathHelper::AppTemporaryResPath();
  // With a marker in hotfix, the temporary folder goes too, marker or not; with a marker only in
  // temporary, hotfix stays.
  if (HasMarker(hotfix)) {
    DeleteObsolete(report, hotfix);
    if (orv::filetree::TypeAt(temporary) == FolderEntryType::Folder) DeleteObsolete(report, temporary);
  } else if (HasMarker(temporary)) {
    DeleteObsolete(report, temporary);
  }
  return report;
}

OrvRepairReport OrvStartupRepair::CheckInnerOuterVersion(const OrvBundleManifestHooks& hooks) {
  OrvRepairReport report;
  const auto outer = LoadVersion(hooks.loadOuter, "outer");
  // Without a downloaded manifest there is nothing to compare, so the inner one is not even
  // loaded.
  if (!outer) return report;
  const auto inner = LoadVersion(hooks.loadInner, "inner");
  if (!inner) return report;
  const auto innerVersion = inner->abVersion ? OrvVersion::Parse(*inner->abVersion) : std::nullopt;
  const auto outerVersion = outer->abVersion ? OrvVersion::Parse(*outer->abVersion) : std::nullopt;
  if (!innerVersion || !outerVersion) {
    LogError("CheckInnerOuterVersion innerVersion[" + inner->abVersion.value_or("") + "] outerVersion[" +
             outer->abVersion.value_or("") + "] error[not a version number; nothing compared]");
    return report;
  }
  // Strictly newer, so equal versions keep the update folder. Components compare as numbers:
  // 1.0.12 beats 1.0.9, though as text it would sort first.
  if (*innerVersion > *outerVersion) {
    const std::string updates = UpdateDataPath();
    Touch(report, updates);
    OrvJournalledIO::Clean(updates);
    LogDone("emptied the update folder [" + updates + "]: the package's bundles (version " + *inner->abVersion +
            ") are newer than the update folder's (version " + *outer->abVersion + ")");
  }
  return report;
}

OrvRepairReport OrvStartupRepair::Run(const OrvBundleManifestHooks& hooks) {
  // The replay must come first: cleaning the update folder records under the same target, which
  // would replace the record of an unfinished move into it.
  OrvRepairReport report = CheckUnfinishedIOOperations();
  report |= CheckOuterObsoleteVersion();
  report |= CheckInnerOuterVersion(hooks);
  // Runs after all three checks, so the manifest is loaded from what they left in the folder.
  if (report.changedUpdateFolder && hooks.reloadManifest) hooks.reloadManifest();
  return report;
}
