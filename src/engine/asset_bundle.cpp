/*
 * Turns the bytes of a bundle archive into an object that hands out its assets on demand. Loading
 * from a file and from memory both end in Open, which checks the whole index before a bundle
 * exists; asset data is decoded later, in LoadAsset. Each entry holds a weak reference to the
 * object made from it, so repeated loads share that object while its users keep it alive. The
 * archive reader doubles as the open flag: Unload drops it, and later loads return null.
 */
#include "engine/asset_bundle.h"

#include <rapidjson/document.h>

#include <algorithm>

#include "engine/asset_kinds.h"
#include "engine/bounded_json.h"
#include "engine/log.h"
#include "engine/package_archive.h"
#include "engine/zip_reader.h"

namespace engine {
namespace {

// Changes A to Z alone, whatever the locale, so the bytes of non-ASCII letters must match exactly.
std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// "Assets/Bundles/Lua/Main.lua.bytes" names its object "Main.lua".
std::string ObjectNameOf(std::string_view asset_name) {
  // The folder goes first, so a dot in a folder's name cannot cut the result: "a.b/readme" gives
  // "readme".
  if (const auto slash = asset_name.rfind('/'); slash != std::string_view::npos) asset_name.remove_prefix(slash + 1);
  // Just the last extension goes, and a leading dot is kept: ".config" stays ".config".
  if (const auto dot = asset_name.rfind('.'); dot != std::string_view::npos && dot > 0)
    asset_name = asset_name.substr(0, dot);
  return std::string(asset_name);
}

void Report(LogLevel level, std::string_view operation, std::string_view argument, std::string_view value,
            std::string_view error) {
  std::string line(operation);
  line.append(" ").append(argument).append("[").append(value).append("] error[").append(error).append("]");
  Log::Write(level, line);
}

void Warn(std::string_view operation, std::string_view argument, std::string_view value, std::string_view error) {
  Report(LogLevel::Warning, operation, argument, value, error);
}

}  // namespace

AssetBundle::AssetBundle(std::string name, std::unique_ptr<ZipReader> zip, std::vector<Entry> entries)
    : Object(std::move(name)), zip_(std::move(zip)), entries_(std::move(entries)) {
  index_by_lower_name_.reserve(entries_.size());
  // entries_ keeps its size from here on, so these positions, and the pointers FindEntry returns,
  // stay good for the bundle's life.
  for (std::size_t i = 0; i < entries_.size(); ++i) index_by_lower_name_.emplace(LowerAscii(entries_[i].name), i);
}

// Defined here because unique_ptr needs the complete ZipReader to delete it, and the header only
// declares that class.
AssetBundle::~AssetBundle() = default;

// error must not be null: the failure paths read it and write to it. A fault in one asset's record
// rejects the whole bundle.
std::shared_ptr<AssetBundle> AssetBundle::Open(std::vector<std::uint8_t> bytes, std::string name, std::string* error) {
  auto zip = ZipReader::OpenMemory(std::move(bytes), error);
  if (!zip) return nullptr;
  auto index_bytes = zip->Read(kIndexEntryName, error);
  if (!index_bytes) {
    *error = "not a bundle: " + *error;
    return nullptr;
  }
  rapidjson::Document index;
  const auto parse_error = ParseJsonDocument(
      std::string_view(reinterpret_cast<const char*>(index_bytes->data()), index_bytes->size()), index);
  auto bad_index = [&](std::string why) {
    *error = "damaged bundle index: " + why;
    return nullptr;
  };
  if (parse_error) return bad_index(parse_error->Describe());
  if (!index.IsObject()) return bad_index("not a JSON object");
  const auto format = index.FindMember("format");
  if (format == index.MemberEnd() || !format->value.IsString() || format->value.GetString() != kFormat)
    return bad_index("unknown format");
  const auto assets = index.FindMember("assets");
  if (assets == index.MemberEnd() || !assets->value.IsArray()) return bad_index("no asset list");

  std::vector<Entry> entries;
  entries.reserve(assets->value.Size());
  std::unordered_map<std::string, bool> seen;
  for (const auto& asset : assets->value.GetArray()) {
    if (!asset.IsObject()) return bad_index("an asset is not an object");
    const auto asset_name = asset.FindMember("name");
    const auto kind = asset.FindMember("kind");
    if (asset_name == asset.MemberEnd() || !asset_name->value.IsString() || kind == asset.MemberEnd() ||
        !kind->value.IsString())
      return bad_index("an asset lacks its name or kind");
    std::string entry_name(asset_name->value.GetString(), asset_name->value.GetStringLength());
    // Lookups fold case, so "A.txt" and "a.TXT" would share one key in the name map and the second
    // could not be reached.
    if (!seen.emplace(LowerAscii(entry_name), true).second) return bad_index("asset " + entry_name + " twice");
    if (!zip->Contains(entry_name)) return bad_index("asset " + entry_name + " has no data");
    // The kind is not looked up here: a bundle with an unregistered kind still opens, and
    // LoadAsset warns about that asset.
    entries.push_back({std::move(entry_name), kind->value.GetString(), {}});
  }
  // The constructor is private, which rules out make_shared.
  return std::shared_ptr<AssetBundle>(new AssetBundle(std::move(name), std::move(zip), std::move(entries)));
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path) {
  std::string error;
  std::optional<std::vector<std::uint8_t>> bytes;
  if (auto location = PackageArchive::SplitPath(path))
    bytes = PackageArchive::ReadEntry(location->package_path, location->entry, &error);
  else
    bytes = ReadWholeFile(path, &error);
  if (!bytes) {
    // Callers probe folders in turn without testing for the file first; a
    // missing one is theirs to report.
    Report(LogLevel::Debug, "AssetBundle.LoadFromFile", "path", path, error);
    return nullptr;
  }
  auto bundle = Open(std::move(*bytes), path, &error);
  if (!bundle) Warn("AssetBundle.LoadFromFile", "path", path, error);
  return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<std::uint8_t> bytes, std::string name) {
  std::string error;
  // name is copied, not moved, because the warning below still needs it.
  auto bundle = Open(std::move(bytes), name, &error);
  if (!bundle) Warn("AssetBundle.LoadFromMemory", "name", name, error);
  return bundle;
}

AssetBundle::Entry* AssetBundle::FindEntry(std::string_view name) {
  auto it = index_by_lower_name_.find(LowerAscii(name));
  return it == index_by_lower_name_.end() ? nullptr : &entries_[it->second];
}

std::shared_ptr<Object> AssetBundle::LoadAsset(std::string_view name) { return LoadAsset(name, Object::StaticType()); }

std::shared_ptr<Object> AssetBundle::LoadAsset(std::string_view name, const TypeInfo& type) {
  if (isUnloaded()) return nullptr;
  Entry* entry = FindEntry(name);
  if (!entry) return nullptr;
  const AssetKind* kind = AssetKinds::Find(entry->kind);
  if (!kind) {
    Warn("AssetBundle.LoadAsset", "assetName", entry->name, "no loader for the kind " + entry->kind);
    return nullptr;
  }
  // The typed template casts without a check of its own, so this test is what makes its static
  // cast valid. A mismatch gives null without a warning and before any decoding.
  if (!kind->type->IsSameOrSubclassOf(type)) return nullptr;
  // An object destroyed while someone still holds a pointer to it does not count as alive; the
  // asset is then read and built anew.
  if (auto alive = entry->loaded.lock(); alive && !alive->IsDestroyed()) return alive;

  std::string error;
  auto bytes = zip_->Read(entry->name, &error);
  std::shared_ptr<Object> object;
  if (bytes) object = kind->factory(ObjectNameOf(entry->name), std::move(*bytes), &error);
  // A failed read and a failed factory both end here, with the reason in error.
  if (!object) {
    Warn("AssetBundle.LoadAsset", "assetName", entry->name, error);
    return nullptr;
  }
  entry->loaded = object;
  return object;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const Entry& e : entries_) names.push_back(e.name);
  return names;
}

bool AssetBundle::Contains(std::string_view name) const { return index_by_lower_name_.contains(LowerAscii(name)); }

// The entries outlive the archive, so GetAllAssetNames and Contains still answer afterwards. The
// weak references do not: Unload(true) after Unload(false) finds no objects left to destroy.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  if (unloadAllLoadedObjects) {
    for (Entry& e : entries_)
      if (auto alive = e.loaded.lock()) alive->DestroyImmediate();
  }
  for (Entry& e : entries_) e.loaded.reset();
  zip_.reset();
}

// Destroying the bundle object closes its archive but leaves the assets loaded from it usable.
void AssetBundle::OnDestroyImmediate() { Unload(false); }

}  // namespace engine
