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
    const Slot slot = slots_[Probe(key, Hash(key))];
    return slot.entry == kEmpty ? nullptr : &entries_[slot.entry - 1].second;
  }
  V* Find(std::string_view key) { return const_cast<V*>(static_cast<const InsertionOrderedMap*>(this)->Find(key)); }
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }

  // A new key goes last; an existing one keeps its place and takes the new value.
  void Set(std::string key, V value) {
    if (2 * (entries_.size() + 1) > slots_.size()) Rebuild(2 * (entries_.size() + 1));
    const std::size_t hash = Hash(key);
    const std::size_t i = Probe(key, hash);
    if (slots_[i].entry != kEmpty) {
      entries_[slots_[i].entry - 1].second = std::move(value);
      return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
    hashes_.push_back(hash);
    slots_[i] = {static_cast<std::uint32_t>(entries_.size()), Tag(hash)};
  }

  // Starts loading the part of the index where key goes, for a Set of it that
  // follows a little later (a parser calls it when it reads the key and sets
  // the entry once its value is read): with thousands of entries the index is
  // larger than the caches, and this load is the one miss of a Set.
  void Prefetch(std::string_view key) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[Hash(key) & (slots_.size() - 1)]);
  }

  bool Remove(std::string_view key) {
    if (slots_.empty()) return false;
    const Slot slot = slots_[Probe(key, Hash(key))];
    if (slot.entry == kEmpty) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(slot.entry - 1));
    hashes_.erase(hashes_.begin() + static_cast<std::ptrdiff_t>(slot.entry - 1));
    Rebuild(entries_.size());
    return true;
  }

  void Clear() {
    entries_.clear();
    hashes_.clear();
    slots_.clear();
  }
  void Reserve(std::size_t count) {
    hashes_.reserve(count);
    if (2 * count > slots_.size()) Rebuild(count);
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  typename std::deque<Entry>::const_iterator begin() const { return entries_.begin(); }
  typename std::deque<Entry>::const_iterator end() const { return entries_.end(); }
  typename std::deque<Entry>::iterator begin() { return entries_.begin(); }
  typename std::deque<Entry>::iterator end() { return entries_.end(); }

 private:
  static constexpr std::uint32_t kEmpty = 0;

  // An entry's position + 1 (0: empty) and the high half of its key's hash,
  // which turns away nearly every other key without reading it.
  struct Slot {
    std::uint32_t entry = kEmpty;
    std::uint32_t tag = 0;
  };

  static std::size_t Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
  static std::uint32_t Tag(std::size_t hash) { return static_cast<std::uint32_t>(std::uint64_t{hash} >> 32); }

  // Slot of key in the table, or the empty slot where it would go.
  std::size_t Probe(std::string_view key, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = Tag(hash);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot slot = slots_[i];
      if (slot.entry == kEmpty || (slot.tag == tag && entries_[slot.entry - 1].first == key)) return i;
    }
  }

  // Growing places every entry by its kept hash: no key is hashed or compared again.
  void Rebuild(std::size_t room) {
    // At most half full, so probe runs stay short.
    std::size_t capacity = 16;
    while (capacity < 2 * room) capacity *= 2;
    slots_.assign(capacity, Slot{});
    const std::size_t mask = capacity - 1;
    for (std::size_t e = 0; e < hashes_.size(); ++e) {
      std::size_t i = hashes_[e] & mask;
      while (slots_[i].entry != kEmpty) i = (i + 1) & mask;
      slots_[i] = {static_cast<std::uint32_t>(e + 1), Tag(hashes_[e])};
    }
  }

  // A deque never moves its elements; the index is an open-addressing table
  // of entry positions (one allocation, no node per entry), since manifests
  // hold thousands of entries and are read at every start.
  std::deque<Entry> entries_;
  std::vector<std::size_t> hashes_;
  std::vector<Slot> slots_;
};

}  // namespace orv
