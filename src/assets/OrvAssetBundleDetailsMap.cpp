#include "assets/OrvAssetBundleDetailsMap.h"

const OrvAssetBundleDetails* OrvAssetBundleDetailsMap::Find(std::string_view name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

OrvAssetBundleDetails* OrvAssetBundleDetailsMap::Find(std::string_view name) {
  const auto it = index_.find(name);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

void OrvAssetBundleDetailsMap::Set(std::string name, OrvAssetBundleDetails details) {
  const auto [it, inserted] = index_.try_emplace(name, entries_.size());
  if (inserted) entries_.emplace_back(std::move(name), std::move(details));
  else entries_[it->second].second = std::move(details);
}

bool OrvAssetBundleDetailsMap::Remove(std::string_view name) {
  const auto it = index_.find(name);
  if (it == index_.end()) return false;
  const std::size_t removed = it->second;
  index_.erase(it);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(removed));
  for (auto& [key, position] : index_)
    if (position > removed) --position;
  return true;
}

void OrvAssetBundleDetailsMap::Clear() {
  entries_.clear();
  index_.clear();
}

void OrvAssetBundleDetailsMap::Reserve(std::size_t count) {
  entries_.reserve(count);
  index_.reserve(count);
}
