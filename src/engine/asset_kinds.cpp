/*
 * Maps the kind names found in bundle indexes to an engine type and a factory. One table, filled
 * with the built-in kinds on first use, serves both Register and Find, with no lock of its own.
 */
#include "engine/asset_kinds.h"

#include <map>

#include "engine/text_asset.h"
#include "engine/texture2d.h"

namespace engine {
namespace {

std::shared_ptr<Object> MakeTextAsset(std::string object_name, std::vector<std::uint8_t> bytes, std::string*) {
  return std::make_shared<TextAsset>(std::move(object_name), std::move(bytes));
}

// A texture stored as a PNG file's bytes, decoded and uploaded.
std::shared_ptr<Object> MakeTexture(std::string object_name, std::vector<std::uint8_t> bytes, std::string* error) {
  auto texture = std::make_shared<Texture2D>(1, 1);
  // The name is set after decoding, so a failed image is dropped before it gets one.
  if (!texture->LoadImage(bytes, error)) return nullptr;
  texture->SetName(std::move(object_name));
  return texture;
}

// The transparent std::less<> lets Find search by string_view without building a string. Map nodes
// do not move, so pointers from Find survive the adding of other kinds.
std::map<std::string, AssetKind, std::less<>>& Registry() {
  static std::map<std::string, AssetKind, std::less<>> kinds = [] {
    std::map<std::string, AssetKind, std::less<>> built_in;
    built_in["text"] = {"text", &TextAsset::StaticType(), MakeTextAsset};
    built_in["bytes"] = {"bytes", &TextAsset::StaticType(), MakeTextAsset};
    built_in["texture"] = {"texture", &Texture2D::StaticType(), MakeTexture};
    return built_in;
  }();
  return kinds;
}

}  // namespace

// Keeps the address of type, which must therefore outlive the table.
void AssetKinds::Register(std::string name, const TypeInfo& type, AssetFactory factory) {
  AssetKind kind{name, &type, std::move(factory)};
  Registry()[std::move(name)] = std::move(kind);
}

const AssetKind* AssetKinds::Find(std::string_view name) {
  const auto& kinds = Registry();
  const auto it = kinds.find(name);
  return it == kinds.end() ? nullptr : &it->second;
}

}  // namespace engine
