#pragma once
// The three steps from a game folder to an installed package, each writing
// into a place the caller has staged: the commands encrypt, bundles and
// package run one step each, build runs all three.

#include <cstddef>
#include <filesystem>
#include <string>

#include <CLI/CLI.hpp>

#include "engine/package_identity.h"

namespace orvpack {

struct EncryptCounts {
  std::size_t encrypted = 0;
  std::size_t already_encrypted = 0;
  std::size_t copied = 0;
};

// Copies the tree `source` (`what` names it in messages) into the existing,
// empty folder `folder`, encrypting every ".lua" file.
EncryptCounts EncryptTree(const std::filesystem::path& source, const std::string& what,
                          const std::filesystem::path& folder);

struct BundleSettings {
  std::string version;
  std::string deps;  // empty: no dependency file
  std::string target = "Android";
  bool plain_scripts = false;  // plain-text scripts are meant, no warning
};

// The options bundles and build share: --deps and --target.
void AddBundleSourceOptions(CLI::App& command, BundleSettings& settings);

struct BundleCounts {
  std::size_t bundles = 0;
  std::size_t plain_scripts = 0;
};

// Packs every file below `source` into one bundle per resource path in the
// existing folder `folder`, with the bundle manifest. Warns on stderr (as
// `label`) about plain-text scripts unless settings.plain_scripts.
BundleCounts BuildBundles(const std::filesystem::path& source, const std::string& what, const BundleSettings& settings,
                          const std::filesystem::path& folder, const std::string& label);

enum class PackageForm { File, Folder };

// Builds the installed package of the bundle folder `bundles` at `out` (a
// path that does not exist yet); returns the number of files packed.
std::size_t WritePackage(const std::filesystem::path& bundles, const engine::PackageIdentity& identity,
                         PackageForm form, const std::filesystem::path& out, const std::string& label);

// Recognisers of an earlier output, for OutputRules.
bool IsEncryptedTree(const std::filesystem::path& path);
bool IsBundleFolder(const std::filesystem::path& path);
bool IsPackageFile(const std::filesystem::path& path);
bool IsPackageFolder(const std::filesystem::path& path);

}  // namespace orvpack
