// orv-pack build GAME OUT --id ID --version V [--version-code N]
//     [--version-name V] [--product P] [--deps FILE] [--target T]
//     [--folder] [--plain-scripts] [--force]
//
// One step from a game folder to an installed package: encrypts the
// scripts of GAME, packs the result into bundles of version V and builds the
// package from them, as encrypt, bundles and package would one after another.
// The intermediate folders live in a temporary folder that is removed at the
// end; only OUT is written.

#include <stdlib.h>

#include <cstdio>
#include <memory>

#include "cli/Validators.h"
#include "commands.h"
#include "pack_output.h"
#include "pack_steps.h"
#include "pack_values.h"

namespace orvpack {
namespace fs = std::filesystem;

namespace {

struct BuildOptions {
  std::string game;
  std::string output;
  std::string id;
  BundleSettings bundles;
  int version_code = 1;
  std::string version_name;  // empty: the bundle version
  std::string product;       // empty: the identifier's last part
  bool folder = false;
  bool force = false;
};

// A temporary folder of the system's, removed with what it holds.
class WorkFolder {
 public:
  WorkFolder() {
    std::string pattern = (fs::temp_directory_path() / "orv-pack-build-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder in " + pattern);
    path_ = pattern;
  }
  ~WorkFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

int RunBuild(const BuildOptions& options) {
  const std::string product = options.product.empty() ? options.id.substr(options.id.rfind('.') + 1) : options.product;
  const engine::PackageIdentity identity{options.id, options.version_code,
                                         options.version_name.empty() ? options.bundles.version : options.version_name,
                                         product};
  std::vector<fs::path> inputs{options.game};
  if (!options.bundles.deps.empty()) inputs.emplace_back(options.bundles.deps);
  StagedOutput out(options.output, StagedOutput::Kind::File,
                   OutputRules{"build", options.folder ? IsPackageFolder : IsPackageFile, options.force, inputs});

  const WorkFolder work;
  fs::path assets = options.game;
  EncryptCounts encrypted;
  if (!options.bundles.plain_scripts) {
    assets = work.path() / "encrypted";
    fs::create_directory(assets);
    encrypted = EncryptTree(options.game, "GAME", assets);
  }
  const fs::path bundles = work.path() / "bundles";
  fs::create_directory(bundles);
  const BundleCounts bundled = BuildBundles(assets, "GAME", options.bundles, bundles, "orv-pack build");
  WritePackage(bundles, identity, options.folder ? PackageForm::Folder : PackageForm::File, out.temp(),
               "orv-pack build");
  out.Commit();
  std::printf(
      "orv-pack build: %zu scripts encrypted (%zu already), %zu bundles of version %s, package %s %s (%d) of "
      "%s in %s\n",
      encrypted.encrypted, encrypted.already_encrypted, bundled.bundles, options.bundles.version.c_str(),
      identity.identifier.c_str(), identity.version_name.c_str(), identity.version_code, identity.product_name.c_str(),
      options.output.c_str());
  return 0;
}

}  // namespace

void AddBuildCommand(orv::cli::Program& program) {
  auto options = std::make_shared<BuildOptions>();
  CLI::App* sub = program.AddCommand(
      "build", "Builds the installed package from a game folder in one step: encrypt, bundles, package",
      [options] { return RunBuild(*options); });
  sub->add_option("GAME", options->game, "Folder of the game's assets; resource paths are relative to it")->required();
  sub->add_option("OUT", options->output,
                  "Package to write: a zip file (or a folder with --folder); an earlier package is replaced, "
                  "missing parent folders are created")
      ->required();
  sub->add_option("--id", options->id, "The app's package identifier, such as com.quarvel.orvgame")
      ->required()
      ->check(PackageIdentifier());
  sub->add_option("--version", options->bundles.version,
                  "Version of the bundle set, such as 1.0.12 (and the version name unless --version-name)")
      ->required()
      ->check(BundleVersion());
  sub->add_option("--version-code", options->version_code, "The app's version code, a whole number (default 1)")
      ->check(orv::cli::WholeNumberBetween(0, 2147483647));
  sub->add_option("--version-name", options->version_name, "The app's version name (default: --version)")
      ->check(VersionName());
  sub->add_option("--product", options->product,
                  "The app's product name, a plain name that names its data folder (default: the last part of --id)")
      ->check(PlainName());
  AddBundleSourceOptions(*sub, options->bundles);
  sub->add_flag("--folder", options->folder, "Write the package as a folder, the desktop players' form");
  sub->add_flag("--plain-scripts", options->bundles.plain_scripts,
                "Leave the scripts as plain text (no encryption, no warning)");
  sub->add_flag("-f,--force", options->force, "Replace OUT even when it is not an earlier package");
}

}  // namespace orvpack
