#pragma once
// The older folder layout, in which the update folders sat below a folder per
// product ("Updates/<product>/"); the current one nests them the other way.
// A folder of the old layout is recognised by one of the two marker files.

#include <string>
#include <string_view>

class ObsoletePathHelper {
 public:
  static constexpr std::string_view VersionManifestName = "Version.txt";
  static constexpr std::string_view ProjectManifestName = "UpdateFile.txt";

  // The persistent data folder followed by "/".
  static std::string AppPersistentDataPath();
  // AppPersistentDataPath + "UpdatesTemporary/" + product name + "/".
  static std::string AppTemporaryResPath();
  // AppPersistentDataPath + "Updates/" + product name + "/".
  static std::string AppHotfixResPath();
  // The folder of files shipped inside the package.
  static std::string AppResPath();
  static std::string AppResPath4Web();
};
