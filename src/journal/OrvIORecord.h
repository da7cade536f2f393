#pragma once
// The whole journal: target folder -> entry, in the order the file lists them.
//
// Stored as compact JSON, for example
//   {"OpInfoDict":{"/d/Updates":{"TargetDir":"/d/Updates","SrcDir":"/d/Tmp","Op":1}}}
// with members in exactly this order, no white space and no byte-order mark.

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "journal/OrvIOEntry.h"

// A journal text that is not the JSON above.
class OrvIORecordParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A small dictionary that keeps insertion order; a journal holds a handful of
// entries, so lookups walk the list.
class OrvIOEntryDictionary {
 public:
  using Item = std::pair<std::string, OrvIOEntry>;

  const OrvIOEntry* Find(std::string_view key) const;
  OrvIOEntry* Find(std::string_view key);
  // Replaces the entry of key in place, or appends it.
  void Set(std::string key, OrvIOEntry entry);
  bool Remove(std::string_view key);

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  std::vector<Item>::const_iterator begin() const { return items_.begin(); }
  std::vector<Item>::const_iterator end() const { return items_.end(); }

  bool operator==(const OrvIOEntryDictionary&) const = default;

 private:
  std::vector<Item> items_;
};

class OrvIORecord {
 public:
  // A journal holds a handful of entries; this is thousands of them. A longer
  // file is not read (it counts as one that does not parse).
  static constexpr std::size_t kMaxBytes = std::size_t{4} << 20;

  OrvIOEntryDictionary OpInfoDict;

  std::string ToJSON() const;
  // Binds members by exact name and skips unknown ones; a missing member keeps
  // its default and a JSON null reads as absent. Throws OrvIORecordParseError
  // for anything else that is not the layout above, for nesting deeper than
  // engine::JsonLimits' depth and for a text over kMaxBytes. A leading byte-order mark,
  // as an editor may add, is skipped.
  static OrvIORecord FromJSON(std::string_view text);

  bool operator==(const OrvIORecord&) const = default;
};
