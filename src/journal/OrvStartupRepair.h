#pragma once
// The three repairs the start-up behaviour runs, in this order, after module
// initialisation and before the entry script:
//  1. CheckUnfinishedIOOperations replays the journal of folder operations;
//  2. CheckOuterObsoleteVersion deletes update folders of the older layout;
//  3. CheckInnerOuterVersion empties the update folder when the installed
//     package carries a newer bundle set than the downloaded one.
// None of them throws. Each reports which folders it touched: the asset module
// loaded the bundle manifest before they ran, so when the update folder
// changed the held manifest must be forgotten and loaded again (Run does it
// through the hooks).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What the asset module found for one copy of the bundle manifest.
struct OrvBundleManifestVersion {
  bool found = false;                    // a manifest was loaded from that location
  std::optional<std::string> abVersion;  // its ABVersion text; none when it has none
};

// How the repair reaches the asset module without depending on it.
struct OrvBundleManifestHooks {
  // TryLoadOrvAssetBundleManifestAtOuterPath / ...AtInnerPath of the bundle
  // manifest. May throw (a manifest that does not parse); that is logged.
  std::function<OrvBundleManifestVersion()> loadOuter;
  std::function<OrvBundleManifestVersion()> loadInner;
  // Forgets the held bundle manifest and loads it again.
  std::function<void()> reloadManifest;
};

struct OrvRepairReport {
  bool changedUpdateFolder = false;  // the update folder (or a folder around or inside it)
  bool changedAnyFolder = false;

  OrvRepairReport& operator|=(const OrvRepairReport& other) {
    changedUpdateFolder |= other.changedUpdateFolder;
    changedAnyFolder |= other.changedAnyFolder;
    return *this;
  }
  bool operator==(const OrvRepairReport&) const = default;
};

class OrvStartupRepair {
 public:
  static constexpr std::string_view TAG = "OrvStartupRepair";

  // The persistent data folder, the product name and "Updates", joined.
  static std::string UpdateDataPath();

  // Replays every MOVEFROM and REMOVE record in file order and removes the
  // record of each replay that succeeded. A failed replay keeps its record for
  // the next start, except a move that no retry can finish: its source folder
  // is gone, or its target lies inside its source. A journal that cannot be
  // parsed is kept beside itself as "<journal>.unreadable-<UTC time>" and
  // replaced by an empty one. A record naming a folder outside the app's
  // folders (or a relative path) is dropped without acting on it.
  static OrvRepairReport CheckUnfinishedIOOperations();
  static OrvRepairReport CheckOuterObsoleteVersion();
  // A version text that is not a version number is logged and nothing is done.
  static OrvRepairReport CheckInnerOuterVersion(const OrvBundleManifestHooks& hooks);

  // The three checks in order, then hooks.reloadManifest when the update folder
  // changed. Exceptions of reloadManifest (a manifest that does not parse)
  // reach the caller, as those of the module's first load do.
  static OrvRepairReport Run(const OrvBundleManifestHooks& hooks);
};
