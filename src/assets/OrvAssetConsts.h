#pragma once
// Names of the storage folders and files, and the data folder paths that the
// asset module, the start-up repair and the hot update share.
//
// Layout: <persistent data>/OrvIORecord.txt (the journal) and
// <persistent data>/<product>/{Updates, UpdatesTemporary}; inside the
// installed package, assets/OrvBundles holds the package's bundles and manifests.

#include <string>
#include <string_view>

class OrvAssetConsts {
 public:
  static constexpr std::string_view OrvProjectMainManifest = "OrvProjectMainManifest.json";
  static constexpr std::string_view OrvAssetBundleMainManifest = "OrvAssetBundleMainManifest.json";
  static constexpr std::string_view OrvBundlesFolderName = "OrvBundles";
  static constexpr std::string_view UpdateTemporaryFolderName = "UpdatesTemporary";
  static constexpr std::string_view UpdateFolderName = "Updates";
  static constexpr std::string_view ProjectBundlesFolder = "Assets/Bundles";
  static constexpr std::string_view AssetBundleEscapeDot = "-orvdot-";

  // Computed from the app's layout on first use (main thread).
  static const std::string& PersistentDataPath();
  static const std::string& UpdateTemporaryDataPath();
  static const std::string& UpdateDataPath();

  // Computes the three paths again from the current app layout; for a player
  // or test that lays out a new app in the same process.
  static void RefreshPaths();
};
