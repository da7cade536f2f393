#pragma once
// A manifest text that is not JSON, or holds a value of the wrong JSON type.
// It reaches the caller; the asset module does not catch it (except once at
// start-up, where it falls back to the package's copy).

#include <stdexcept>
#include <string>

namespace orv {

class ManifestParseError : public std::runtime_error {
 public:
  ManifestParseError(const std::string& what, std::size_t offset)
      : std::runtime_error(what + " (at offset " + std::to_string(offset) + ")"), offset_(offset) {}
  std::size_t offset() const { return offset_; }

 private:
  std::size_t offset_;
};

}  // namespace orv
