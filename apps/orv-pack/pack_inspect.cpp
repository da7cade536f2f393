// orv-pack inspect PATH: what a package (file or folder), a bundle folder or
// a single bundle holds: the package's identity, every bundle with its size,
// MD5 digest and dependencies, the manifests, and whether the scripts are
// encrypted. Reads only; every input is treated as outside bytes.

#include <rapidjson/document.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "assets/ManifestParseError.h"
#include "assets/OrvAssetBundleManifest.h"
#include "assets/OrvAssetConsts.h"
#include "assets/OrvBundleNaming.h"
#include "commands.h"
#include "engine/asset_bundle.h"
#include "engine/package_identity.h"
#include "engine/zip_reader.h"
#include "pack_output.h"
#include "pack_steps.h"
#include "scriptcrypto/LuaFileEncryptor.h"

namespace orvpack {
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
// Reads a file by its path below the bundle folder; none when it is not there.
using FolderReader = std::function<std::optional<Bytes>(const std::string&)>;

// Running totals over one or more bundles. Names in plain are a subset of total, so an empty plain
// with a total above zero means that all are encrypted.
struct ScriptCount {
  std::size_t total = 0;
  std::vector<std::string> plain;
};

// Manifest fields may be absent, and that is shown rather than treated as an error.
std::string Text(const std::optional<std::string>& value) { return value ? *value : "(none)"; }

// The assets of one bundle, by name and kind, with their bytes; none when the bytes are not a bundle.
struct BundleAsset {
  std::string name;
  std::string kind;
  Bytes bytes;
};

// Opens the bytes as a zip archive, reads the index entry and then loads each asset the index
// names. It is all or nothing: one bad index entry or unreadable asset gives none, with the reason
// in error. The bytes are used up, so callers print size and digest first.
std::optional<std::vector<BundleAsset>> ReadBundle(Bytes bytes, std::string& error) {
  auto zip = engine::ZipReader::OpenMemory(std::move(bytes), &error);
  if (!zip) return std::nullopt;
  const auto index = zip->Read(engine::AssetBundle::kIndexEntryName, &error);
  if (!index) return std::nullopt;
  rapidjson::Document doc;
  // The iterative parser keeps its state on the heap, so deeply nested input cannot exhaust the
  // call stack. The size is passed because the bytes need not end in a zero.
  doc.Parse<rapidjson::kParseIterativeFlag>(reinterpret_cast<const char*>(index->data()), index->size());
  // Each HasMember test must precede the lookup by name, since RapidJSON asserts on a missing
  // member instead of reporting it.
  if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("assets") || !doc["assets"].IsArray()) {
    error = "its index is not a bundle index";
    return std::nullopt;
  }
  std::vector<BundleAsset> assets;
  for (const auto& asset : doc["assets"].GetArray()) {
    if (!asset.IsObject() || !asset.HasMember("name") || !asset["name"].IsString() || !asset.HasMember("kind") ||
        !asset["kind"].IsString()) {
      error = "an asset of its index lacks its name or kind";
      return std::nullopt;
    }
    const std::string name = asset["name"].GetString();
    // The asset's name in the index is also its entry name in the archive.
    auto content = zip->Read(name, &error);
    if (!content) return std::nullopt;
    assets.push_back({name, asset["kind"].GetString(), std::move(*content)});
  }
  return assets;
}

// Has to agree with the names CollectResources gives to packed scripts:
// "Assets/Bundles/Lua/Game/Main.lua.bytes" counts, a plain "Notes.bytes" does not.
bool IsScriptAsset(const std::string& name) {
  return name.ends_with(std::string(orv::kScriptExtension) + std::string(orv::kScriptAssetSuffix));
}

// Adds to the counts without resetting them, so PrintBundleFolder can call it once per bundle and
// print a single total.
void CountScripts(const std::vector<BundleAsset>& assets, ScriptCount& scripts) {
  for (const BundleAsset& asset : assets) {
    if (!IsScriptAsset(asset.name)) continue;
    ++scripts.total;
    if (!orv::LuaFileEncryptor::IsEncrypted(asset.bytes)) scripts.plain.push_back(asset.name);
  }
}

void PrintScripts(const ScriptCount& scripts) {
  if (scripts.total == 0) {
    std::printf("scripts: none\n");
  } else if (scripts.plain.empty()) {
    std::printf("scripts: %zu, all encrypted\n", scripts.total);
  } else {
    // With 5 scripts of which 2 are not encrypted this prints "scripts: 5, 2 of them plain text:",
    // followed by the two names.
    std::printf("scripts: %zu, %zu of them plain text:\n", scripts.total, scripts.plain.size());
    for (const std::string& name : scripts.plain) std::printf("  %s\n", name.c_str());
  }
}

// The bundle folder (of a package or on its own): manifests, bundles, scripts.
void PrintBundleFolder(const FolderReader& read, const std::string& where) {
  // This manifest is the one file that must exist, because the list of bundles comes from it.
  // Access goes through read alone, so the same code serves a folder on disk and a package
  // archive.
  const std::string manifest_name(OrvAssetConsts::OrvAssetBundleMainManifest);
  const auto manifest_bytes = read(manifest_name);
  if (!manifest_bytes) throw BadInput(where + " has no " + manifest_name);
  OrvAssetBundleManifest manifest;
  // Rethrown as BadInput so that the message says which manifest, and where, could not be parsed.
  try {
    manifest = OrvAssetBundleManifest::FromJSONBytes(*manifest_bytes);
  } catch (const orv::ManifestParseError& e) {
    throw BadInput(where + "/" + manifest_name + ": " + e.what());
  }
  std::printf("bundle manifest: %s (%zu bytes)\n", manifest_name.c_str(), manifest_bytes->size());
  std::printf("  version %s, target %s, pipeline %s, hash %s\n", Text(manifest.ABVersion()).c_str(),
              Text(manifest.BuildTarget()).c_str(), Text(manifest.Pipeline()).c_str(), Text(manifest.Hash()).c_str());
  const std::string file_manifest_name(OrvAssetConsts::OrvProjectMainManifest);
  // Optional, unlike the bundle manifest: its absence is printed and the listing goes on.
  if (const auto file_manifest = read(file_manifest_name))
    std::printf("file manifest: %s (%zu bytes, md5 %s)\n", file_manifest_name.c_str(), file_manifest->size(),
                Hex(Md5(*file_manifest)).c_str());
  else
    std::printf("file manifest: none\n");

  // The list follows the manifest, not the folder, so a file the manifest does not mention is not
  // shown.
  const auto names = manifest.GetAllAssetBundles();
  std::printf("bundles: %zu\n", names.size());
  ScriptCount scripts;
  for (const std::string& name : names) {
    auto bytes = read(name);
    // A missing bundle is marked and skipped, so that one gap does not hide the state of the rest.
    // Its scripts are not counted.
    if (!bytes) {
      std::printf("  %s  MISSING\n", name.c_str());
      continue;
    }
    // Size and digest are taken here because the bytes are moved into ReadBundle below. The line
    // is printed only at the end, once it is known whether the file is a readable bundle.
    std::string line = "  " + name + "  " + std::to_string(bytes->size()) + " bytes  md5 " + Hex(Md5(*bytes));
    const auto dependencies = manifest.GetDirectDependencies(name);
    if (!dependencies.empty()) {
      line += "  needs";
      for (const std::string& d : dependencies) line += " " + d;
    }
    std::string error;
    // An unreadable bundle gets a remark on its line instead of ending the run, and adds nothing
    // to the script counts.
    if (const auto assets = ReadBundle(std::move(*bytes), error))
      CountScripts(*assets, scripts);
    else
      line += "  NOT A BUNDLE (" + error + ")";
    std::printf("%s\n", line.c_str());
  }
  PrintScripts(scripts);
}

// Takes the path of a package folder or a package file, as RunInspect calls it for both.
void PrintIdentity(const std::string& package) {
  std::string error;
  const auto identity = engine::ReadPackageIdentity(package, &error);
  if (!identity) throw BadInput("cannot read the identity of the package " + package + ": " + error);
  std::printf("identifier: %s\nversion: %s (code %d)\nproduct: %s\n", identity->identifier.c_str(),
              identity->version_name.c_str(), identity->version_code, identity->product_name.c_str());
}

FolderReader FilesBelow(const fs::path& folder) {
  // Captures folder by value: the returned function outlives the argument, which is a temporary in
  // one of the calls.
  return [folder](const std::string& name) -> std::optional<Bytes> {
    std::error_code ec;
    const fs::path path = folder / name;
    // A missing file and a name that is really a folder both give none, which the callers report
    // as missing.
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    return ReadInputFile(path);
  };
}

// Decides by content what the path is, never by its extension. Folders are told apart by the
// identity file or the bundle manifest, files by the entries of the zip archive.
int RunInspect(const std::string& input) {
  const fs::path path(input);
  std::error_code ec;
  // Follows symbolic links, so a link to a package is inspected like the package and a dangling
  // one is reported as not existing.
  const auto status = fs::status(path, ec);
  if (!fs::exists(status)) throw BadInput(input + " does not exist");
  const std::string bundles_in_package = "assets/" + std::string(OrvAssetConsts::OrvBundlesFolderName);

  if (fs::is_directory(status)) {
    // The identity file is looked for first, so a folder holding both it and a bundle manifest at
    // its top is shown as a package.
    if (fs::exists(path / engine::PackageIdentity::kFileName, ec)) {
      std::printf("package folder: %s\n", input.c_str());
      PrintIdentity(input);
      PrintBundleFolder(FilesBelow(path / bundles_in_package), input + "/" + bundles_in_package);
    } else if (fs::exists(path / OrvAssetConsts::OrvAssetBundleMainManifest, ec)) {
      std::printf("bundle folder: %s\n", input.c_str());
      PrintBundleFolder(FilesBelow(path), input);
    } else {
      throw BadInput(input + " is a folder but neither a package folder (it has no " +
                     std::string(engine::PackageIdentity::kFileName) + ") nor a bundle folder (it has no " +
                     std::string(OrvAssetConsts::OrvAssetBundleMainManifest) + ")");
    }
    return 0;
  }
  if (!fs::is_regular_file(status)) throw BadInput(input + " is not a file or a folder");

  Bytes bytes = ReadInputFile(path);
  std::string error;
  // Passed without std::move, because size, digest and, for a bundle, the contents are still
  // needed below.
  auto zip = engine::ZipReader::OpenMemory(bytes, &error);
  if (!zip) throw BadInput(input + " is neither a package file nor a bundle: " + error);
  // Checked before the package identity, so an archive with both entries is shown as a bundle.
  if (zip->Contains(engine::AssetBundle::kIndexEntryName)) {
    std::printf("bundle: %s (%zu bytes, md5 %s)\n", input.c_str(), bytes.size(), Hex(Md5(bytes)).c_str());
    // The digest line above has to stay ahead of this move. ReadBundle opens the archive anew from
    // the bytes.
    const auto assets = ReadBundle(std::move(bytes), error);
    // Here the bundle is all there is to show, so failing to read it is an error, not a remark as
    // in a bundle folder.
    if (!assets) throw BadInput(input + " is not a readable bundle: " + error);
    ScriptCount scripts;
    CountScripts(*assets, scripts);
    std::printf("assets: %zu\n", assets->size());
    for (const BundleAsset& asset : *assets)
      std::printf("  %s  %s  %zu bytes%s\n", asset.name.c_str(), asset.kind.c_str(), asset.bytes.size(),
                  !IsScriptAsset(asset.name)                        ? ""
                  : orv::LuaFileEncryptor::IsEncrypted(asset.bytes) ? "  encrypted script"
                                                                    : "  PLAIN-TEXT script");
    PrintScripts(scripts);
    return 0;
  }
  if (!zip->Contains(engine::PackageIdentity::kFileName))
    throw BadInput(input + " is a zip archive but neither a package file (no " +
                   std::string(engine::PackageIdentity::kFileName) + ") nor a bundle (no " +
                   std::string(engine::AssetBundle::kIndexEntryName) + ")");
  std::printf("package file: %s (%zu bytes)\n", input.c_str(), bytes.size());
  PrintIdentity(input);
  const engine::ZipReader& archive = *zip;
  PrintBundleFolder(
      [&archive, &bundles_in_package](const std::string& name) -> std::optional<Bytes> {
        const std::string entry = bundles_in_package + "/" + name;
        // Absent and unreadable entries are kept apart: an absent one gives none and is listed as
        // missing, while one that is there but cannot be read ends the inspection with BadInput.
        if (!archive.Contains(entry)) return std::nullopt;
        std::string read_error;
        auto content = archive.Read(entry, &read_error);
        if (!content) throw BadInput("cannot read " + entry + ": " + read_error);
        return content;
      },
      input + "!" + bundles_in_package);
  return 0;
}

}  // namespace

void AddInspectCommand(orv::cli::Program& program) {
  // Shared with the action, so the string the parser fills is still there when the command runs.
  auto input = std::make_shared<std::string>();
  CLI::App* sub = program.AddCommand(
      "inspect",
      "Shows what a package (file or folder), a bundle folder or a bundle holds: identity, bundles with sizes and "
      "MD5 digests, the manifests, and whether the scripts are encrypted",
      [input] { return RunInspect(*input); });
  sub->add_option("PATH", *input, "a package file or folder, a bundle folder, or one bundle")->required();
}

}  // namespace orvpack
