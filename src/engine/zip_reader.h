#pragma once
// Read-only access to a zip archive held in a file or in memory (libzip).
// One reader is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace engine {

class ZipReader {
 public:
  // Opens an archive file; it stays open until the reader goes.
  static std::unique_ptr<ZipReader> OpenFile(const std::string& path, std::string* error);
  // Opens an archive from bytes the reader keeps.
  static std::unique_ptr<ZipReader> OpenMemory(std::vector<std::uint8_t> bytes, std::string* error);

  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // No asset, bundle or script of ours comes near this; a larger entry is
  // refused unread.
  static constexpr std::uint64_t kMaxEntryBytes = std::uint64_t{512} << 20;

  bool Contains(std::string_view name) const;
  // The entry's bytes; none when it is missing, over kMaxEntryBytes or cannot
  // be read (error says why).
  std::optional<std::vector<std::uint8_t>> Read(std::string_view name, std::string* error) const;
  std::vector<std::string> EntryNames() const;

 private:
  ZipReader() = default;
  ::zip* zip_ = nullptr;
  std::vector<std::uint8_t> memory_;
};

// Reads a whole file; none on failure (error says why).
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::string* error);

}  // namespace engine
