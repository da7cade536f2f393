#pragma once
// The one way we read a whole file into memory. Outside files are hostile,
// so the read stops with a failure past `limit` bytes instead of filling the
// memory; the default suits every file of ours (bundles, manifests, scripts).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/file_status.h"

namespace engine {

inline constexpr std::size_t kWholeFileLimit = std::size_t{1} << 30;

// bytes holds the file on success and is empty on failure. A failure names
// the call ("open", "read") and the path; past the limit the code is EFBIG.
FileStatus ReadWholeFile(const std::string& path, std::string& bytes, std::size_t limit = kWholeFileLimit);
FileStatus ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                         std::size_t limit = kWholeFileLimit);

}  // namespace engine
