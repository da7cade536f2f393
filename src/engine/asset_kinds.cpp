#include "engine/asset_kinds.h"

#include <map>

#include "engine/text_asset.h"

namespace engine {
namespace {

std::shared_ptr<Object> MakeTextAsset(std::string object_name, std::vector<std::uint8_t> bytes, std::string*) {
  return std::make_shared<TextAsset>(std::move(object_name), std::move(bytes));
}

std::map<std::string, AssetKind, std::less<>>& Registry() {
  static std::map<std::string, AssetKind, std::less<>> kinds = [] {
    std::map<std::string, AssetKind, std::less<>> built_in;
    built_in["text"] = {"text", &TextAsset::StaticType(), MakeTextAsset};
    built_in["bytes"] = {"bytes", &TextAsset::StaticType(), MakeTextAsset};
    return built_in;
  }();
  return kinds;
}

}  // namespace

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
