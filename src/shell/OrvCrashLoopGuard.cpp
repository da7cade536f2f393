/*
 * Keeps a count of unfinished boots in a small JSON record and moves the update folder away when
 * the count reaches the limit. BootStarted resets the state shared by the whole process, reads the
 * record, may rename the folder, and writes the count plus one; BootReached writes 0. Code that
 * reads the update folder has to run after BootStarted, or it could hold paths into a folder that
 * is then renamed. Failures on either side are logged and swallowed, so neither call stops a boot.
 */
#include "shell/OrvCrashLoopGuard.h"

#include <filesystem>

#include "base/DurableFile.h"
#include "base/FileOps.h"
#include "base/OrvLogHelper.h"
#include "base/OrvPathHelper.h"
#include "engine/application.h"
#include "engine/bounded_json.h"
#include "journal/FileTree.h"
#include "journal/OrvStartupRepair.h"

namespace {

// The record is a few bytes; anything longer is not one.
constexpr engine::JsonLimits kRecordLimits{.maxDepth = 4, .maxBytes = 4096};

struct GuardState {
  bool setAside = false;
  std::optional<std::string> setAsideFolder;
  // Latches the first BootReached, which can come from both the frame count and an orderly quit,
  // so that 0 is written once per boot.
  bool reached = false;
};

GuardState& State() {
  static GuardState state;
  return state;
}

void LogError(const std::string& message) { OrvLogHelper::LogError(OrvCrashLoopGuard::TAG, message); }

void WriteRecord(int unfinishedBoots) {
  const std::string path = OrvCrashLoopGuard::BootRecordPath();
  const std::string text = "{\"UnfinishedBoots\":" + std::to_string(unfinishedBoots) + "}";
  // A failed write leaves the earlier record in place, because WriteFileDurably replaces the file
  // by a rename at the end.
  if (const std::error_code ec = orv::WriteFileDurably(path, text)) {
    LogError("WriteBootRecord path[" + path + "] error[" + ec.message() + "]");
  }
}

// Renames the update folder aside; the rename is one atomic step, made durable
// by syncing the folder around it.
void SetUpdatesAside(int unfinishedBoots) {
  const std::string updates = OrvStartupRepair::UpdateDataPath();
  if (!orv::filetree::LinkTypeAt(updates)) return;  // nothing downloaded: the package is all there is
  const std::string aside = orv::filetree::AsideName(updates, "setaside");
  const std::string what =
      "BootStarted unfinishedBoots[" + std::to_string(unfinishedBoots) + "] updates[" + updates + "]";
  // When the rename fails, the state stays unset and scripts read that no folder was set aside.
  if (orv::CurrentFileOps().Rename(updates.c_str(), aside.c_str()) != 0) {
    LogError(what + " error[the update folder cannot be set aside: " +
             orv::filetree::FsStatus::FromErrno("rename", updates).text() + "]");
    return;
  }
  // By now the rename has happened, so a failed sync is logged and the state below is still filled
  // in.
  if (const std::error_code ec = orv::SyncFolder(std::filesystem::path(updates).parent_path().string())) {
    LogError(what + " error[fsync of the folder after setting the update folder aside: " + ec.message() + "]");
  }
  LogError(what + " error[the last boots did not reach the entry script's first frames; the update folder is set " +
           "aside and this boot runs from the package alone] aside[" + aside + "]");
  State().setAside = true;
  State().setAsideFolder = aside;
}

}  // namespace

std::string OrvCrashLoopGuard::BootRecordPath() {
  return OrvPathHelper::Combine(engine::Application::persistentDataPath(), BootRecordName);
}

int OrvCrashLoopGuard::ReadUnfinishedBoots() {
  const std::string path = BootRecordPath();
  if (orv::filetree::TypeAt(path) != orv::FolderEntryType::File) return 0;
  std::error_code ec;
  // The size is tested before the read, so a huge file under this name is never loaded into
  // memory.
  if (const auto size = std::filesystem::file_size(path, ec); !ec && size > kRecordLimits.maxBytes) {
    LogError("ReadBootRecord path[" + path + "] error[not a boot record: over " +
             std::to_string(kRecordLimits.maxBytes) + " bytes]");
    return 0;
  }
  std::string text;
  if (orv::filetree::FsStatus status = orv::filetree::ReadWholeFile(path, text); !status) {
    LogError("ReadBootRecord path[" + path + "] error[" + status.text() + "]");
    return 0;
  }
  rapidjson::Document doc;
  if (const auto error = engine::ParseJsonDocument(text, doc, kRecordLimits)) {
    LogError("ReadBootRecord path[" + path + "] error[" + error->Describe() + "]");
    return 0;
  }
  if (!doc.IsObject()) return 0;
  const auto count = doc.FindMember("UnfinishedBoots");
  // IsInt refuses fractions and numbers beyond the int range. Even the largest int cannot overflow
  // in BootStarted, which puts any count of 2 or more back to 0 before it adds 1.
  if (count == doc.MemberEnd() || !count->value.IsInt() || count->value.GetInt() < 0) return 0;
  return count->value.GetInt();
}

void OrvCrashLoopGuard::BootStarted() {
  State() = GuardState{};
  // An app without a data folder has no update folder to guard either.
  if (engine::Application::persistentDataPath().empty()) return;
  int unfinished = ReadUnfinishedBoots();
  // Starting from 0, a boot writes 1 and crashes, the next reads 1, writes 2 and crashes, and the
  // third reads 2, sets the folder aside and writes 1.
  if (unfinished >= UnfinishedBootsBeforeFallback) {
    SetUpdatesAside(unfinished);
    unfinished = 0;
  }
  WriteRecord(unfinished + 1);
}

void OrvCrashLoopGuard::BootReached() {
  if (State().reached || engine::Application::persistentDataPath().empty()) return;
  State().reached = true;
  WriteRecord(0);
}

bool OrvCrashLoopGuard::UpdatesSetAside() { return State().setAside; }

std::optional<std::string> OrvCrashLoopGuard::SetAsideFolder() { return State().setAsideFolder; }
