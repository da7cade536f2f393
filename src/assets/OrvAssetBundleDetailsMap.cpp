/*
 * Keeps the pairs in entries_ in insertion order and finds them through slots_, an open-addressing
 * hash table whose filled slots hold an entry's index plus one. Lookups and updates go through
 * Probe, which needs a table with a free slot, so callers test for an empty table or grow it
 * first. Whatever shifts the entries has to rebuild the slots.
 */
#include "assets/OrvAssetBundleDetailsMap.h"

#include <functional>

OrvAssetBundleDetailsMap::OrvAssetBundleDetailsMap(const OrvAssetBundleDetailsMap& other) : entries_(other.entries_) {
  Reindex();
}

OrvAssetBundleDetailsMap& OrvAssetBundleDetailsMap::operator=(const OrvAssetBundleDetailsMap& other) {
  if (this != &other) {
    entries_ = other.entries_;
    Reindex();
  }
  return *this;
}

std::size_t OrvAssetBundleDetailsMap::Probe(std::string_view name) const {
  // The slot count is a power of two, so the mask wraps the index: with 16 slots, 15 is followed
  // by 0.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = std::hash<std::string_view>{}(name)&mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = slots_[i];
    if (slot == kEmpty || entries_[slot - 1].first == name) return i;
  }
}

void OrvAssetBundleDetailsMap::Rebuild(std::size_t room) {
  // At most half full, so probe runs stay short.
  std::size_t capacity = 16;
  while (capacity < 2 * room) capacity *= 2;
  slots_.assign(capacity, kEmpty);
  for (std::size_t i = 0; i < entries_.size(); ++i)
    slots_[Probe(entries_[i].first)] = static_cast<std::uint32_t>(i + 1);
}

void OrvAssetBundleDetailsMap::Reindex() { Rebuild(entries_.size()); }

const OrvAssetBundleDetails* OrvAssetBundleDetailsMap::Find(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  const std::uint32_t slot = slots_[Probe(name)];
  return slot == kEmpty ? nullptr : &entries_[slot - 1].second;
}

OrvAssetBundleDetails* OrvAssetBundleDetailsMap::Find(std::string_view name) {
  return const_cast<OrvAssetBundleDetails*>(static_cast<const OrvAssetBundleDetailsMap*>(this)->Find(name));
}

void OrvAssetBundleDetailsMap::Set(std::string name, OrvAssetBundleDetails details) {
  // Growth comes before the probe because a rebuild moves the slots. With 8 entries in 16 slots,
  // 18 exceeds 16 and Rebuild(18) makes 64.
  if (2 * (entries_.size() + 1) > slots_.size()) Rebuild(2 * (entries_.size() + 1));
  const std::size_t i = Probe(name);
  if (slots_[i] != kEmpty) {
    entries_[slots_[i] - 1].second = std::move(details);
    return;
  }
  entries_.emplace_back(std::move(name), std::move(details));
  slots_[i] = static_cast<std::uint32_t>(entries_.size());
}

bool OrvAssetBundleDetailsMap::Remove(std::string_view name) {
  if (slots_.empty()) return false;
  const std::uint32_t slot = slots_[Probe(name)];
  if (slot == kEmpty) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(slot - 1));
  // Later entries have moved down by one, so their slot numbers are stale.
  Reindex();
  return true;
}

void OrvAssetBundleDetailsMap::Clear() {
  entries_.clear();
  slots_.clear();
}

void OrvAssetBundleDetailsMap::Reserve(std::size_t count) {
  if (2 * count > slots_.size()) Rebuild(count);
}
