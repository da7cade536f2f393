#pragma once
// The manifest's map from bundle name to details: exact keys, enumerated in
// insertion order (for a manifest read from a file, the order of the file).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/OrvAssetBundleDetails.h"
#include "assets/StringMap.h"

class OrvAssetBundleDetailsMap {
 public:
  using Entry = std::pair<std::string, OrvAssetBundleDetails>;

  const OrvAssetBundleDetails* Find(std::string_view name) const;
  OrvAssetBundleDetails* Find(std::string_view name);
  bool Contains(std::string_view name) const { return Find(name) != nullptr; }
  // A new name goes last; an existing one keeps its place and takes the new value.
  void Set(std::string name, OrvAssetBundleDetails details);
  bool Remove(std::string_view name);
  void Clear();
  void Reserve(std::size_t count);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
  orv::StringMap<std::size_t> index_;
};
