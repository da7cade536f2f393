/*
 * Collects assets in memory and turns them into a bundle archive: the JSON index, then one entry
 * per asset. Add refuses names that would clash in the reader, so Finish can write the list as it
 * stands. The order of the Add calls becomes the index order.
 */
#include "engine/asset_bundle_writer.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <stdexcept>

#include "engine/asset_bundle.h"
#include "engine/zip_writer.h"

namespace engine {
namespace {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The sizes are compared first because std::equal takes no end for b and would read past a
  // shorter one.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

// The checks come before the push, so a call that throws leaves the list as it was. The kind is
// not checked here; an unregistered one shows up when the asset is loaded.
void AssetBundleWriter::Add(std::string asset_name, std::string kind, std::vector<std::uint8_t> bytes) {
  if (asset_name.empty()) throw std::invalid_argument("an asset needs a name");
  if (EqualsIgnoringAsciiCase(asset_name, AssetBundle::kIndexEntryName))
    throw std::invalid_argument("the asset name " + asset_name + " is the bundle index's own");
  for (const Asset& a : assets_)
    if (EqualsIgnoringAsciiCase(a.name, asset_name))
      throw std::invalid_argument("the asset " + asset_name + " is in the bundle twice");
  assets_.push_back({std::move(asset_name), std::move(kind), std::move(bytes)});
}

void AssetBundleWriter::AddText(std::string asset_name, std::string_view text) {
  Add(std::move(asset_name), "text", std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Copies the stored bytes instead of moving them, so the writer can take more assets and finish
// again.
std::optional<std::vector<std::uint8_t>> AssetBundleWriter::Finish(std::string* error) const {
  rapidjson::StringBuffer index;
  rapidjson::Writer<rapidjson::StringBuffer> json(index);
  json.StartObject();
  json.Key("format");
  json.String(AssetBundle::kFormat.data(), static_cast<rapidjson::SizeType>(AssetBundle::kFormat.size()));
  json.Key("assets");
  json.StartArray();
  for (const Asset& a : assets_) {
    json.StartObject();
    json.Key("name");
    json.String(a.name.c_str(), static_cast<rapidjson::SizeType>(a.name.size()));
    json.Key("kind");
    json.String(a.kind.c_str(), static_cast<rapidjson::SizeType>(a.kind.size()));
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();

  ZipWriter zip;
  const std::string_view index_text(index.GetString(), index.GetSize());
  // The index is read at every open: stored as it is, it costs no inflation.
  zip.Add(std::string(AssetBundle::kIndexEntryName), std::vector<std::uint8_t>(index_text.begin(), index_text.end()),
          false);
  for (const Asset& a : assets_) zip.Add(a.name, a.bytes);
  return zip.Finish(error);
}

}  // namespace engine
