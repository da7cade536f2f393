/*
 * Move, Clean and Delete share one template that brackets their action between writing and
 * removing a record in the default journal, keyed by the target folder.
 */
#include "journal/OrvJournalledIO.h"

#include "base/OrvLogHelper.h"
#include "journal/FileTree.h"
#include "journal/OrvFileHelper.h"

namespace {

template <typename Action>
bool Journalled(const std::string& srcDir, const std::string& targetDir, OrvIOOperations op, Action action) {
  if (!OrvFileHelper::RecordIOOperation(srcDir, targetDir, op)) return false;
  if (!action()) return false;  // the record stays for the next start
  // The result does not change the answer: the work is done, and a record left behind is replayed
  // at the next start.
  OrvFileHelper::RemoveIOOperationRecord(targetDir);
  return true;
}

}  // namespace

bool OrvJournalledIO::Move(const std::string& srcDir, const std::string& targetDir) {
  return Journalled(srcDir, targetDir, OrvIOOperations::MOVEFROM,
                    [&] { return OrvFileHelper::MoveDirectory(srcDir, targetDir); });
}

bool OrvJournalledIO::Clean(const std::string& dir) {
  // A REMOVE has no separate source, so dir fills both fields of the record.
  return Journalled(dir, dir, OrvIOOperations::REMOVE, [&] { return OrvFileHelper::CleanDirectory(dir); });
}

bool OrvJournalledIO::Delete(const std::string& dir) {
  return Journalled(dir, dir, OrvIOOperations::REMOVE, [&] {
    // Without its trailing "/" a link in dir's place is removed, not followed.
    if (orv::FileStatus status = orv::filetree::RemoveTree(orv::filetree::FullPath(dir)); status.failed()) {
      OrvLogHelper::LogError(OrvFileHelper::TAG, "DeleteDirectory dir[" + dir + "] error[" + status.text() + "]");
      return false;
    }
    return true;
  });
}
