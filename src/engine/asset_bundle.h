#pragma once
// An opened asset bundle: a zip archive of named assets plus a small index.
//
// File format: a zip archive holding the entry "orv-bundle-index.json",
//   {"format":"orv-bundle/1","assets":[{"name":"Assets/Bundles/a.txt","kind":"text"}, ...]}
// and one entry per asset, stored under the asset's name. The kind names the
// factory that turns the bytes into an object (engine/asset_kinds.h).
//
// Asset names match without regard to ASCII case. Loading the same asset twice
// gives the same object while it lives. Unload(true) destroys every object
// loaded from the bundle; Unload(false) leaves them usable.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/object.h"

namespace engine {

class ZipReader;

class AssetBundle final : public Object {
  ENGINE_OBJECT_TYPE(AssetBundle, Object, "Engine.AssetBundle")

 public:
  static constexpr std::string_view kIndexEntryName = "orv-bundle-index.json";
  static constexpr std::string_view kFormat = "orv-bundle/1";

  // Opens a bundle file, or a bundle inside the installed package given as
  // "<package file>!assets/<path>". Null (and a warning line) when the file is
  // missing or not a bundle.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path);
  static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<std::uint8_t> bytes, std::string name = {});

  ~AssetBundle() override;

  // Untyped loads accept any type. Null when the bundle holds no such asset,
  // the asset is of another type, or the bundle has been unloaded.
  std::shared_ptr<Object> LoadAsset(std::string_view name);
  std::shared_ptr<Object> LoadAsset(std::string_view name, const TypeInfo& type);
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view name) {
    return std::static_pointer_cast<T>(LoadAsset(name, T::StaticType()));
  }

  // Every asset's name, in index order.
  std::vector<std::string> GetAllAssetNames() const;
  bool Contains(std::string_view name) const;

  void Unload(bool unloadAllLoadedObjects);
  bool isUnloaded() const { return zip_ == nullptr; }

 protected:
  void OnDestroyImmediate() override;

 private:
  struct Entry {
    std::string name;
    std::string kind;
    std::weak_ptr<Object> loaded;
  };
  AssetBundle(std::string name, std::unique_ptr<ZipReader> zip, std::vector<Entry> entries);
  static std::shared_ptr<AssetBundle> Open(std::vector<std::uint8_t> bytes, std::string name, std::string* error);
  Entry* FindEntry(std::string_view name);

  std::unique_ptr<ZipReader> zip_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_by_lower_name_;
};

}  // namespace engine
