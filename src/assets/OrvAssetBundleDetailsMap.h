#pragma once
// The manifest's map from bundle name to details: exact keys, enumerated in
// insertion order (for a manifest read from a file, the order of the file).

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/OrvAssetBundleDetails.h"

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
  std::deque<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::deque<Entry>::const_iterator end() const { return entries_.end(); }

  OrvAssetBundleDetailsMap() = default;
  OrvAssetBundleDetailsMap(const OrvAssetBundleDetailsMap& other);
  OrvAssetBundleDetailsMap& operator=(const OrvAssetBundleDetailsMap& other);
  OrvAssetBundleDetailsMap(OrvAssetBundleDetailsMap&&) noexcept = default;
  OrvAssetBundleDetailsMap& operator=(OrvAssetBundleDetailsMap&&) noexcept = default;

 private:
  static constexpr std::uint32_t kEmpty = 0;
  void Reindex();
  // Slot of name in the table: its entry's index + 1, or the empty slot where it would go.
  std::size_t Probe(std::string_view name) const;
  void Rebuild(std::size_t room);

  // A deque never moves its elements; the index is an open-addressing table
  // of entry positions (one allocation, no node per entry), since manifests
  // hold thousands of bundles and are read at every start.
  std::deque<Entry> entries_;
  std::vector<std::uint32_t> slots_;
};
