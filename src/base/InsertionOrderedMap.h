#pragma once
// A map from text to values with exact keys, enumerated in insertion order
// (for a manifest read from a file, the order of the file). Lookups take a
// string_view, so a caller's text is never copied to search.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv {

template <class V>
class InsertionOrderedMap {
 public:
  using Entry = std::pair<std::string, V>;

  const V* Find(std::string_view key) const {
    if (slots_.empty()) return nullptr;
    const std::uint32_t slot = slots_[Probe(key)];
    return slot == kEmpty ? nullptr : &entries_[slot - 1].second;
  }
  V* Find(std::string_view key) { return const_cast<V*>(static_cast<const InsertionOrderedMap*>(this)->Find(key)); }
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }

  // A new key goes last; an existing one keeps its place and takes the new value.
  void Set(std::string key, V value) {
    if (2 * (entries_.size() + 1) > slots_.size()) Rebuild(2 * (entries_.size() + 1));
    const std::size_t i = Probe(key);
    if (slots_[i] != kEmpty) {
      entries_[slots_[i] - 1].second = std::move(value);
      return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    slots_[i] = static_cast<std::uint32_t>(entries_.size());
  }

  bool Remove(std::string_view key) {
    if (slots_.empty()) return false;
    const std::uint32_t slot = slots_[Probe(key)];
    if (slot == kEmpty) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(slot - 1));
    Reindex();
    return true;
  }

  void Clear() {
    entries_.clear();
    slots_.clear();
  }
  void Reserve(std::size_t count) {
    if (2 * count > slots_.size()) Rebuild(count);
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  typename std::deque<Entry>::const_iterator begin() const { return entries_.begin(); }
  typename std::deque<Entry>::const_iterator end() const { return entries_.end(); }
  typename std::deque<Entry>::iterator begin() { return entries_.begin(); }
  typename std::deque<Entry>::iterator end() { return entries_.end(); }

  InsertionOrderedMap() = default;
  InsertionOrderedMap(const InsertionOrderedMap& other) : entries_(other.entries_) { Reindex(); }
  InsertionOrderedMap& operator=(const InsertionOrderedMap& other) {
    if (this != &other) {
      entries_ = other.entries_;
      Reindex();
    }
    return *this;
  }
  InsertionOrderedMap(InsertionOrderedMap&&) noexcept = default;
  InsertionOrderedMap& operator=(InsertionOrderedMap&&) noexcept = default;

 private:
  static constexpr std::uint32_t kEmpty = 0;

  // Slot of key in the table: its entry's index + 1, or the empty slot where it would go.
  std::size_t Probe(std::string_view key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = std::hash<std::string_view>{}(key)&mask;; i = (i + 1) & mask) {
      const std::uint32_t slot = slots_[i];
      if (slot == kEmpty || entries_[slot - 1].first == key) return i;
    }
  }
  void Rebuild(std::size_t room) {
    // At most half full, so probe runs stay short.
    std::size_t capacity = 16;
    while (capacity < 2 * room) capacity *= 2;
    slots_.assign(capacity, kEmpty);
    for (std::size_t i = 0; i < entries_.size(); ++i)
      slots_[Probe(entries_[i].first)] = static_cast<std::uint32_t>(i + 1);
  }
  void Reindex() { Rebuild(entries_.size()); }

  // A deque never moves its elements; the index is an open-addressing table
  // of entry positions (one allocation, no node per entry), since manifests
  // hold thousands of entries and are read at every start.
  std::deque<Entry> entries_;
  std::vector<std::uint32_t> slots_;
};

}  // namespace orv
