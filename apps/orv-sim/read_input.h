#pragma once
// Reads a whole input (a file, or standard input for "-") no larger than a
// limit, checking the size before reading: a folder, or a file or stream
// over the limit (a device such as /dev/zero), is refused at once.

#include <cstddef>
#include <string>

namespace orvsim {

// On failure returns false and fills error ("is a folder, not a file",
// "12000000 bytes; the limit is 1048576 bytes", "cannot read: ...").
bool ReadInput(const std::string& file, std::size_t maxBytes, std::string& text, std::string& error);

}  // namespace orvsim
