#pragma once
// Builds a zip archive in memory (libzip). Entries carry a fixed time stamp,
// so the same input always gives the same bytes.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class ZipWriter {
 public:
  // compress false stores the entry as it is (for data that is compressed already).
  void Add(std::string name, std::vector<std::uint8_t> bytes, bool compress = true);
  bool Contains(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }

  // The whole archive; none when libzip fails (error says why).
  std::optional<std::vector<std::uint8_t>> Finish(std::string* error) const;

 private:
  struct Entry {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool compress;
  };
  std::deque<Entry> entries_;
};

}  // namespace engine
