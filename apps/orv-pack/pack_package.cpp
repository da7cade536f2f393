// orv-pack package OUT --bundles DIR --id ID --version-code N --version-name V --product P [--folder]
//
// Builds the installed package: every file of the bundle folder DIR (the
// bundles, their manifest and, when present, the package's copy of the file
// manifest) under "assets/OrvBundles/", and the package's identity in
// "orv-package.properties" at the root. A zip archive by default (the phone
// form); with --folder the same layout as a folder (the desktop form).

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>

#include "assets/ManifestParseError.h"
#include "assets/OrvAssetBundleManifest.h"
#include "assets/OrvAssetConsts.h"
#include "commands.h"
#include "engine/package_identity.h"
#include "engine/package_writer.h"
#include "pack_output.h"

namespace orvpack {
namespace fs = std::filesystem;

namespace {

struct PackageOptions {
  std::string output;
  std::string bundles;
  std::string id;
  std::string version_code;
  std::string version_name;
  std::string product;
  bool folder = false;
};

bool IsPackageFile(const fs::path& path) {
  std::error_code ec;
  std::string error;
  return fs::is_regular_file(path, ec) && engine::ReadPackageIdentity(path.string(), &error).has_value();
}

bool IsPackageFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec) &&
         (fs::is_empty(path, ec) || fs::exists(path / engine::PackageIdentity::kFileName, ec));
}

engine::PackageIdentity Identity(const PackageOptions& o) {
  engine::PackageIdentity identity;
  for (const auto& [name, value] :
       {std::pair{"--id", &o.id}, std::pair{"--version-name", &o.version_name}, std::pair{"--product", &o.product}})
    if (value->empty()) throw BadInput(std::string(name) + " must not be empty");
  identity.identifier = o.id;
  identity.version_name = o.version_name;
  identity.product_name = o.product;
  const auto [end, ec] =
      std::from_chars(o.version_code.data(), o.version_code.data() + o.version_code.size(), identity.version_code);
  if (ec != std::errc() || end != o.version_code.data() + o.version_code.size() || identity.version_code < 0)
    throw BadInput("--version-code " + o.version_code + " is not a number from 0 to 2147483647");
  return identity;
}

// The bundle folder's files by path below it, after checking that its
// manifest reads and that every bundle it names is there.
std::vector<std::pair<std::string, fs::path>> BundleFiles(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) throw BadInput("the bundle folder " + folder.string() + " does not exist");
  const fs::path manifest_path = folder / OrvAssetConsts::OrvAssetBundleMainManifest;
  if (!fs::is_regular_file(manifest_path, ec))
    throw BadInput("the bundle folder " + folder.string() + " has no " +
                   std::string(OrvAssetConsts::OrvAssetBundleMainManifest) + "; make it with orv-pack bundles");
  OrvAssetBundleManifest manifest;
  try {
    manifest = OrvAssetBundleManifest::FromJSONBytes(ReadInputFile(manifest_path));
  } catch (const orv::ManifestParseError& e) {
    throw BadInput(manifest_path.string() + ": " + e.what());
  }
  for (const std::string& bundle : manifest.GetAllAssetBundles())
    if (!fs::is_regular_file(folder / bundle, ec))
      throw BadInput("the manifest names the bundle " + bundle + ", which is not in " + folder.string());

  return ListFiles(folder, false);
}

void RunPackage(const PackageOptions& options) {
  engine::PackageWriter writer(Identity(options));
  const auto files = BundleFiles(options.bundles);
  StagedOutput out(options.output, options.folder ? StagedOutput::Kind::Folder : StagedOutput::Kind::File,
                   options.folder ? IsPackageFolder : IsPackageFile);
  Progress progress("orv-pack package", files.size(), "files");
  for (const auto& [path, file] : files) {
    writer.AddAsset(std::string(OrvAssetConsts::OrvBundlesFolderName) + "/" + path, ReadInputFile(file));
    progress.Step();
  }
  std::string error;
  if (options.folder) {
    if (!writer.WriteFolder(out.temp().string(), &error)) throw std::runtime_error(error);
  } else {
    const auto zip = writer.FinishZip(&error);
    if (!zip) throw std::runtime_error("cannot build the package: " + error);
    WriteOutputFile(out.temp(), *zip);
  }
  out.Commit();
  std::printf("orv-pack package: %zu files, %s %s (%s), in %s\n", files.size(), options.id.c_str(),
              options.version_name.c_str(), options.version_code.c_str(), options.output.c_str());
}

}  // namespace

void AddPackageCommand(orv::cli::Program& program) {
  auto options = std::make_shared<PackageOptions>();
  CLI::App* sub = program.AddCommand("package", "Builds the installed package from a bundle folder", [options] {
    RunPackage(*options);
    return 0;
  });
  sub->add_option("OUT", options->output, "Package to write: a zip file (or a folder with --folder)")->required();
  sub->add_option("--bundles", options->bundles, "Bundle folder made by orv-pack bundles")->required();
  sub->add_option("--id", options->id, "The app's package identifier, such as com.quarvel.orvgame")->required();
  sub->add_option("--version-code", options->version_code, "The app's version code, a whole number")->required();
  sub->add_option("--version-name", options->version_name, "The app's version name, such as 1.0.12")->required();
  sub->add_option("--product", options->product, "The app's product name (names its data folder)")->required();
  sub->add_flag("--folder", options->folder, "Write the package as a folder, the desktop players' form");
}

}  // namespace orvpack
