// orv-pack package OUT --bundles DIR --id ID --version-code N --version-name V --product P [--folder]
//
// Builds the installed package: every file of the bundle folder DIR (the
// bundles, their manifest and, when present, the package's copy of the file
// manifest) under "assets/OrvBundles/", and the package's identity in
// "orv-package.properties" at the root. A zip archive by default (the phone
// form); with --folder the same layout as a folder (the desktop form).

#include <algorithm>
#include <cstdio>
#include <memory>

#include "assets/ManifestParseError.h"
#include "assets/OrvAssetBundleManifest.h"
#include "assets/OrvAssetConsts.h"
#include "cli/Validators.h"
#include "commands.h"
#include "engine/package_identity.h"
#include "engine/package_writer.h"
#include "pack_output.h"
#include "pack_source.h"
#include "pack_steps.h"
#include "pack_values.h"

namespace orvpack {
namespace fs = std::filesystem;

namespace {

// Filled by the command-line parser through references to these fields, then read by RunPackage
// once parsing is done.
struct PackageOptions {
  std::string output;
  std::string bundles;
  std::string id;
  int version_code = 0;
  std::string version_name;
  std::string product;
  bool folder = false;
  bool force = false;
};

// The bundle folder's files by path below it, after checking that its
// manifest reads and that every bundle it names is there.
std::vector<std::pair<std::string, fs::path>> BundleFiles(const fs::path& folder) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) throw BadInput("the bundle folder " + folder.string() + " does not exist");
  if (!fs::is_directory(folder, ec)) throw BadInput("the bundle folder " + folder.string() + " is not a folder");
  const fs::path manifest_path = folder / OrvAssetConsts::OrvAssetBundleMainManifest;
  if (!fs::is_regular_file(manifest_path, ec))
    throw BadInput("the bundle folder " + folder.string() + " has no " +
                   std::string(OrvAssetConsts::OrvAssetBundleMainManifest) + "; make it with orv-pack bundles");
  // The manifest is parsed only to check the folder; the files to pack come from the directory
  // listing below, so files it does not name are packed too.
  OrvAssetBundleManifest manifest;
  // A malformed manifest is the user's input problem, so the parse error is turned into BadInput
  // with the path in front. A BadInput from reading the file already names it.
  try {
    manifest = OrvAssetBundleManifest::FromJSONBytes(ReadInputFile(manifest_path));
  } catch (const orv::ManifestParseError& e) {
    throw BadInput(manifest_path.string() + ": " + e.what());
  }
  for (const std::string& bundle : manifest.GetAllAssetBundles())
    if (!fs::is_regular_file(folder / bundle, ec))
      throw BadInput("the manifest names the bundle " + bundle + ", which is not in " + folder.string());

  std::vector<std::pair<std::string, fs::path>> files;
  // Hidden names are kept, so the package mirrors the folder. generic_string() gives "/"
  // separators, which the asset paths built in WritePackage rely on.
  for (const SourceEntry& entry : ListSource(folder, "the bundle folder", HiddenNames::Keep).entries)
    if (!entry.is_folder) files.emplace_back(entry.relative.generic_string(), entry.file);
  return files;
}

void RunPackage(const PackageOptions& options) {
  const engine::PackageIdentity identity{options.id, options.version_code, options.version_name, options.product};
  const PackageForm form = options.folder ? PackageForm::Folder : PackageForm::File;
  // Kind::File is used for the folder form as well: it leaves temp() uncreated, and WritePackage
  // expects a path that does not exist yet. The recogniser does depend on the form, so a zip at
  // OUT is not taken for an earlier folder package, nor the reverse.
  StagedOutput out(
      options.output, StagedOutput::Kind::File,
      OutputRules{"package", options.folder ? IsPackageFolder : IsPackageFile, options.force, {options.bundles}});
  // If this throws, Commit() is not reached and the destructor of out removes the partial package,
  // leaving an earlier one at OUT untouched.
  const std::size_t files = WritePackage(options.bundles, identity, form, out.temp(), "orv-pack package");
  out.Commit();
  std::printf("orv-pack package: %zu files, %s %s (%d), in %s\n", files, options.id.c_str(),
              options.version_name.c_str(), options.version_code, options.output.c_str());
}

}  // namespace

// A file counts as an earlier package only if a package identity can be read from it. The error
// text is dropped because the caller needs just yes or no.
bool IsPackageFile(const fs::path& path) {
  std::error_code ec;
  std::string error;
  return fs::is_regular_file(path, ec) && engine::ReadPackageIdentity(path.string(), &error).has_value();
}

// An empty folder counts as replaceable, since nothing is lost with it. Otherwise the presence of
// the identity file decides, and its content is not read.
bool IsPackageFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec) &&
         (fs::is_empty(path, ec) || fs::exists(path / engine::PackageIdentity::kFileName, ec));
}

// Collects the assets in a PackageWriter and lets it produce either form, so both get the same
// asset paths. The bundle folder is checked in full by BundleFiles before anything is written at
// out.
std::size_t WritePackage(const fs::path& bundles, const engine::PackageIdentity& identity, PackageForm form,
                         const fs::path& out, const std::string& label) {
  engine::PackageWriter writer(identity);
  const auto files = BundleFiles(bundles);
  Progress progress(label, files.size(), "files");
  for (const auto& [path, file] : files) {
    // A file "ui/a.bundle" in the bundle folder is added as the bundles folder name followed by
    // "/ui/a.bundle".
    writer.AddAsset(std::string(OrvAssetConsts::OrvBundlesFolderName) + "/" + path, ReadInputFile(file));
    progress.Step();
  }
  std::string error;
  if (form == PackageForm::Folder) {
    if (!writer.WriteFolder(out.string(), &error)) throw std::runtime_error(error);
  } else {
    // The finished archive is held in memory as a whole and written in one go, so memory use grows
    // with the size of the package.
    const auto zip = writer.FinishZip(&error);
    if (!zip) throw std::runtime_error("cannot build the package: " + error);
    WriteOutputFile(out, *zip);
  }
  // Counts the bundle folder's files only; the identity file is not included.
  return files.size();
}

void AddPackageCommand(orv::cli::Program& program) {
  // Shared with the callback, because the parser fills the fields and the callback reads them
  // after this function has returned.
  auto options = std::make_shared<PackageOptions>();
  CLI::App* sub = program.AddCommand("package", "Builds the installed package from a bundle folder", [options] {
    RunPackage(*options);
    return 0;
  });
  sub->add_option("OUT", options->output,
                  "Package to write: a zip file (or a folder with --folder); an earlier package is replaced, "
                  "missing parent folders are created")
      ->required();
  sub->add_option("--bundles", options->bundles, "Bundle folder made by orv-pack bundles")->required();
  sub->add_option("--id", options->id, "The app's package identifier, such as com.quarvel.orvgame")
      ->required()
      ->check(PackageIdentifier());
  // The upper bound is the largest value a 32-bit signed int holds, matching the type of
  // version_code.
  sub->add_option("--version-code", options->version_code, "The app's version code, a whole number")
      ->required()
      ->check(orv::cli::WholeNumberBetween(0, 2147483647));
  sub->add_option("--version-name", options->version_name, "The app's version name, such as 1.0.12")
      ->required()
      ->check(VersionName());
  sub->add_option("--product", options->product, "The app's product name, a plain name (names its data folder)")
      ->required()
      ->check(PlainName());
  sub->add_flag("--folder", options->folder, "Write the package as a folder, the desktop players' form");
  sub->add_flag("-f,--force", options->force, "Replace OUT even when it is not an earlier package");
}

}  // namespace orvpack
