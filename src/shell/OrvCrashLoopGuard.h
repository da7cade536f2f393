#pragma once
// The crash-loop guard: a downloaded update that keeps the game from starting
// (a script that crashes the process, a bundle that hangs it until the system
// kills it) must not brick the app, so after two boots in a row that did not
// get there the next one runs from the installed package alone.
//
// The boot record "OrvBootRecord.json" in the persistent data folder holds the
// number of boots in a row that started and did not reach the entry script's
// first frames, as {"UnfinishedBoots":N}:
//  1. BootStarted, before anything reads the update folder: with N >= 2 the
//     update folder is renamed aside ("Updates.setaside-<UTC time>", kept for
//     inspection, logged) and N starts again from 0; then N + 1 is written.
//  2. BootReached, once the entry script has run its first frames (or the app
//     quit in order after it started, without a script error): 0 is written.
// Both writes are durable (orv::WriteFileDurably) before the boot goes on, so
// a crash right after them is counted. A record that cannot be read counts
// as 0: the guard never keeps a game from starting.

#include <optional>
#include <string>
#include <string_view>

class OrvCrashLoopGuard {
 public:
  static constexpr std::string_view TAG = "OrvCrashLoopGuard";
  static constexpr std::string_view BootRecordName = "OrvBootRecord.json";
  // Unfinished boots in a row after which the next boot sets the update folder aside.
  static constexpr int UnfinishedBootsBeforeFallback = 2;
  // Frames the entry script runs before a boot counts as reached (half a second at 60 fps).
  static constexpr int FramesToReachBoot = 30;

  static void BootStarted();
  static void BootReached();

  // What scripts read: this boot set the update folder aside, and where it went.
  static bool UpdatesSetAside();
  static std::optional<std::string> SetAsideFolder();

  // The boot record of the current app's data folder.
  static std::string BootRecordPath();
  // The count held in the record: 0 when it is missing or cannot be read.
  static int ReadUnfinishedBoots();
};
