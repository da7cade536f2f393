// orv-pack bundles SRC OUT --version V [--deps FILE] [--target T] [--plain-scripts]
//
// Packs every file below SRC into a bundle of its own, named after its
// resource path (the path below SRC) by the loader's rule, and writes the
// bundle manifest "OrvAssetBundleMainManifest.json" beside the bundles.
// A script "Lua/Game/Main.lua" becomes the text asset
// "Assets/Bundles/Lua/Game/Main.lua.bytes" in the bundle
// "lua/game/main-orvdot-lua-orvdot-bytes", as typed text-asset lookups expect.
//
// The dependency file is JSON: an object from resource path to the list of
// resource paths whose bundles must be loaded first, e.g.
//   {"Lua/Game/Main.lua": ["Lua/Game/Rules.lua", "Textures/Table.png"]}
// Each bundle's hash is the MD5 of its file; the set's hash is the MD5 of
// every bundle's name and hash in manifest order. Scripts are meant to go in
// encrypted (orv-pack encrypt); a plain-text one gets a warning unless
// --plain-scripts says that is intended.

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "assets/OrvAssetBundleManifest.h"
#include "assets/OrvAssetConsts.h"
#include "assets/OrvBundleNaming.h"
#include "cli/Validators.h"
#include "commands.h"
#include "engine/application.h"
#include "engine/asset_bundle_writer.h"
#include "engine/bounded_json.h"
#include "pack_output.h"
#include "pack_source.h"
#include "pack_steps.h"
#include "pack_values.h"
#include "scriptcrypto/LuaFileEncryptor.h"

namespace orvpack {
namespace fs = std::filesystem;

namespace {

// Filled in while the command line is parsed and read by RunBundles only when the command's action
// runs.
struct BundlesOptions {
  std::string source;
  std::string output;
  BundleSettings settings;
  bool force = false;
};

// One source file with every name derived from it. Users meet path, in the dependency file and in
// messages, while bundle identifies the resource on disk, in the manifest and in the cycle check.
struct Resource {
  std::string path;    // below SRC, "/" between folders
  std::string stored;  // the path as stored: scripts get ".bytes"
  std::string bundle;  // bundle name
  std::string asset;   // asset name inside the bundle
  std::string kind;
  fs::path file;
  // Stays empty until ReadDependencies fills it, without duplicates and in the order the
  // dependency file lists them.
  std::vector<std::string> dependencies;  // bundle names
};

// The asset kind a file's extension stands for; scripts and data are text.
std::string KindOf(const std::string& path) {
  // Only the last extension counts, so "Main.lua.bytes" is looked up as ".bytes".
  std::string ext = fs::path(path).extension().string();
  // The cast to unsigned char matters because std::tolower is undefined for negative values, which
  // bytes of non-ASCII names can be. ".PNG" finds ".png" this way.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const std::map<std::string, std::string> kinds = {
      {".lua", "text"}, {".txt", "text"},    {".json", "text"},     {".xml", "text"},
      {".csv", "text"}, {".bytes", "text"},  {".md", "text"},       {".yaml", "text"},
      {".yml", "text"}, {".png", "texture"}, {".shader", "shader"}, {".prefab", "scene-object"},
  };
  // A file with an unlisted extension, or with none, is still packed, as "bytes".
  const auto it = kinds.find(ext);
  return it == kinds.end() ? "bytes" : it->second;
}

// Lists the files with all their names worked out and refuses sets that could not be written as
// one bundle per file. Everything after it relies on bundle names being unique.
std::vector<Resource> CollectResources(const fs::path& source, const std::string& what) {
  std::vector<Resource> resources;
  for (const SourceEntry& entry : ListSource(source, what, HiddenNames::Skip).entries) {
    // Folders show up only as parts of resource paths, so an empty one leaves no trace in the
    // output.
    if (entry.is_folder) continue;
    Resource r;
    r.path = entry.relative.generic_string();
    r.stored = r.path;
    // Only stored gets the suffix. The original path is kept because the dependency file names
    // scripts without ".bytes".
    if (r.path.ends_with(orv::kScriptExtension)) r.stored += orv::kScriptAssetSuffix;
    r.bundle = orv::BundleNameOfResource(r.stored);
    r.asset = orv::AssetNameOfResource(r.stored);
    r.kind = KindOf(r.path);
    r.file = entry.file;
    resources.push_back(std::move(r));
  }
  // Sorting fixes the order in which bundles are built and fed into the set's hash, so that hash
  // does not depend on the order in which the file system lists the files.
  std::sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) { return a.path < b.path; });

  // Different paths can end in one bundle name: "A.lua" is stored as "A.lua.bytes", the same as a
  // file really called "A.lua.bytes". The map holds pointers into resources, so the vector must
  // not grow or be reordered while it is in use.
  std::map<std::string, const Resource*> by_bundle;
  for (const Resource& r : resources) {
    // On a duplicate, emplace leaves the first entry in place and returns it, which lets the
    // message name both paths.
    const auto [it, inserted] = by_bundle.emplace(r.bundle, &r);
    if (!inserted)
      throw BadInput("the resource paths " + it->second->path + " and " + r.path + " both map to the bundle " +
                     r.bundle);
  }
  // A bundle name that is also a folder of another bundle could not be written.
  for (const Resource& r : resources)
    for (auto slash = r.bundle.find('/'); slash != std::string::npos; slash = r.bundle.find('/', slash + 1))
      if (const auto clash = by_bundle.find(r.bundle.substr(0, slash)); clash != by_bundle.end())
        throw BadInput("the bundle " + clash->first + " of " + clash->second->path + " would also be a folder of " +
                       r.bundle + " (" + r.path + ")");
  return resources;
}

// Turns the file's resource paths into bundle names on each Resource, then rejects cycles. It
// changes resources in place but must not resize the vector, since the maps below point into it.
// Any unknown path, wrong type or cycle ends the build with BadInput.
void ReadDependencies(const fs::path& file, std::vector<Resource>& resources) {
  const auto bytes = ReadInputFile(file);
  rapidjson::Document doc;
  const auto error =
      engine::ParseJsonDocument(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), doc);
  if (error || !doc.IsObject())
    throw BadInput("the dependency file " + file.string() + " is not a JSON object of resource paths");
  std::map<std::string, Resource*> by_path;
  for (Resource& r : resources) by_path[r.path] = &r;
  // Checks keys and list entries alike. It throws for an unknown path, so callers can use the
  // returned pointer without a null check.
  auto find = [&](const std::string& path) {
    const auto it = by_path.find(path);
    if (it == by_path.end())
      throw BadInput("the dependency file " + file.string() + " names " + path + ", which is not in the source folder");
    return it->second;
  };
  for (const auto& member : doc.GetObject()) {
    Resource* owner = find(member.name.GetString());
    if (!member.value.IsArray())
      throw BadInput("the dependency file " + file.string() + ": " + owner->path + " needs a list of resource paths");
    for (const auto& dependency : member.value.GetArray()) {
      if (!dependency.IsString())
        throw BadInput("the dependency file " + file.string() + ": " + owner->path +
                       " lists a value that is not a path");
      // The list is written with resource paths but kept as bundle names, the form that goes into
      // the manifest.
      const std::string bundle = find(dependency.GetString())->bundle;
      // A path listed twice is recorded once, at its first position.
      if (std::find(owner->dependencies.begin(), owner->dependencies.end(), bundle) == owner->dependencies.end())
        owner->dependencies.push_back(bundle);
    }
  }

  // The loader survives a cycle, but a build that makes one is a mistake.
  std::map<std::string, const Resource*> by_bundle;
  // No entry can overwrite another here, because CollectResources has already refused shared
  // bundle names.
  for (const Resource& r : resources) by_bundle[r.bundle] = &r;
  // A bundle not yet visited has no entry, and operator[] then creates it as 0.
  std::map<std::string, int> state;  // 1 on the path, 2 done
  std::vector<std::string> path;
  // Depth-first walk along the dependencies. It is a std::function because the lambda has to call
  // itself, and its recursion goes as deep as the longest dependency chain.
  std::function<void(const Resource&)> visit = [&](const Resource& r) {
    state[r.bundle] = 1;
    path.push_back(r.path);
    for (const std::string& d : r.dependencies) {
      const Resource& next = *by_bundle.at(d);
      // Meeting a bundle that is still on the path closes a cycle. If A needs B, B needs C and C
      // needs B, path holds A, B, C and next is B: the text starts at B and reads "B -> C -> B",
      // leaving out A. A resource that lists itself gives "A -> A".
      if (state[d] == 1) {
        std::string cycle;
        for (auto it = std::find(path.begin(), path.end(), next.path); it != path.end(); ++it) cycle += *it + " -> ";
        throw BadInput("the dependency file " + file.string() + " makes a cycle: " + cycle + next.path);
      }
      // A finished bundle is not walked again, so two resources sharing a dependency are no cycle
      // and cost no second visit.
      if (state[d] == 0) visit(next);
    }
    path.pop_back();
    state[r.bundle] = 2;
  };
  // Every resource serves as a starting point, since a cycle may not be reachable from the first
  // one.
  for (const Resource& r : resources)
    if (state[r.bundle] == 0) visit(r);
}

// Names the first few of many.
std::string FirstFew(const std::vector<std::string>& names) {
  std::string text;
  // Five names a to e give "a, b, c, ...", while exactly three are listed without the dots.
  for (std::size_t i = 0; i < names.size() && i < 3; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > 3) text += ", ...";
  return text;
}

// The output rules are set up before any packing, with SRC and the dependency file, if there is
// one, given as inputs.
void RunBundles(const BundlesOptions& options) {
  StagedOutput out(
      options.output, StagedOutput::Kind::Folder,
      OutputRules{"bundles", IsBundleFolder, options.force,
                  options.settings.deps.empty() ? std::vector<fs::path>{options.source}
                                                : std::vector<fs::path>{options.source, options.settings.deps}});
  const BundleCounts counts = BuildBundles(options.source, "SRC", options.settings, out.temp(), "orv-pack bundles");
  // Reached only when every bundle and the manifest have been written, because a failure in
  // BuildBundles leaves by exception.
  out.Commit();
  std::printf("orv-pack bundles: %zu bundles, version %s, in %s\n", counts.bundles, options.settings.version.c_str(),
              options.output.c_str());
}

}  // namespace

// Tells whether OUT passes for an earlier output of this command. An empty folder does too, as
// nothing in it can be lost. File system errors go into ec and count as no.
bool IsBundleFolder(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) return false;
  return fs::is_empty(path, ec) || fs::exists(path / OrvAssetConsts::OrvAssetBundleMainManifest, ec);
}

// Does the packing for both the bundles and the build command. It throws at the first failure and
// may leave folder half filled, so callers pass a staged or temporary folder.
BundleCounts BuildBundles(const fs::path& source, const std::string& what, const BundleSettings& settings,
                          const fs::path& folder, const std::string& label) {
  auto resources = CollectResources(source, what);
  if (!settings.deps.empty()) ReadDependencies(settings.deps, resources);

  Progress progress(label, resources.size(), "bundles");
  OrvAssetBundleManifest manifest;
  manifest.SetPipeline("orv-pack");
  manifest.SetQuendaVersion(std::string(engine::Application::engineVersion()));
  manifest.SetBuildTarget(settings.target);
  manifest.SetABVersion(settings.version);
  OrvAssetBundleDetailsMap details;
  details.Reserve(resources.size());
  std::string set_hash_input;
  std::vector<std::string> plain_scripts;
  for (const Resource& r : resources) {
    // Not const, so that the bytes can be moved into the writer. The encryption check has to come
    // before that move.
    auto content = ReadInputFile(r.file);
    if (r.path.ends_with(orv::kScriptExtension) && !orv::LuaFileEncryptor::IsEncrypted(content))
      plain_scripts.push_back(r.path);
    engine::AssetBundleWriter writer;
    writer.Add(r.asset, r.kind, std::move(content));
    std::string error;
    const auto bytes = writer.Finish(&error);
    if (!bytes) throw std::runtime_error("cannot build the bundle " + r.bundle + ": " + error);
    WriteOutputFile(folder / r.bundle, *bytes);
    // Taken over the finished bundle, the same bytes that were just written, so the digest can be
    // compared with the file on disk.
    const std::string hash = Hex(Md5(*bytes));
    details.Set(r.bundle, OrvAssetBundleDetails(hash, r.dependencies));
    // The line breaks keep a name and its hash from running together. Version, target and
    // dependency lists take no part in the set's hash.
    set_hash_input += r.bundle + "\n" + hash + "\n";
    progress.Step();
  }
  manifest.SetHash(
      Hex(Md5(std::span(reinterpret_cast<const std::uint8_t*>(set_hash_input.data()), set_hash_input.size()))));
  manifest.SetDetails(std::move(details));
  const std::string json = manifest.ToJSON(true);
  // Written after all the bundles it describes. It is also the file by which IsBundleFolder
  // recognises the folder later.
  WriteOutputFile(folder / OrvAssetConsts::OrvAssetBundleMainManifest,
                  std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
  // Only a warning: the bundles are already written, and the count is returned whatever the
  // setting.
  if (!plain_scripts.empty() && !settings.plain_scripts)
    std::fprintf(stderr,
                 "%s: warning: %zu scripts go into the bundles as plain text (%s); encrypt them first with orv-pack "
                 "encrypt, or pass --plain-scripts if that is meant\n",
                 label.c_str(), plain_scripts.size(), FirstFew(plain_scripts).c_str());
  return {resources.size(), plain_scripts.size()};
}

// Shared by bundles and build. The parser writes into settings later, through references, so the
// object must outlive this call. --plain-scripts is left to each command, which words its help
// differently.
void AddBundleSourceOptions(CLI::App& command, BundleSettings& settings) {
  command.add_option("--deps", settings.deps, "JSON file mapping a resource path to the resource paths it depends on");
  command.add_option("--target", settings.target, "Target platform written into the bundle manifest")
      ->capture_default_str()
      ->check(orv::cli::OneOf(KnownTargets()));
}

// The action holds a copy of the shared pointer, which keeps the options alive after this function
// returns and until the command runs.
void AddBundlesCommand(orv::cli::Program& program) {
  auto options = std::make_shared<BundlesOptions>();
  CLI::App* sub = program.AddCommand(
      "bundles", "Packs every file of a folder into one bundle per resource path and writes the bundle manifest",
      [options] {
        RunBundles(*options);
        return 0;
      });
  sub->add_option("SRC", options->source, "Folder of assets; resource paths are relative to it")->required();
  sub->add_option("OUT", options->output,
                  "Bundle folder to write; an earlier bundle folder is replaced as a whole, missing parent folders "
                  "are created")
      ->required();
  sub->add_option("--version", options->settings.version, "Version of the bundle set, such as 1.0.12")
      ->required()
      ->check(BundleVersion());
  AddBundleSourceOptions(*sub, options->settings);
  sub->add_flag("--plain-scripts", options->settings.plain_scripts,
                "Scripts are meant to go in as plain text: no warning about them");
  sub->add_flag("-f,--force", options->force, "Replace OUT even when it is not an earlier bundle folder");
}

}  // namespace orvpack
