#pragma once
// The script file loader's decoder: a file that begins with the built-in
// marker is replaced by its decryption with the built-in script key (none when
// that fails); any other file passes through unchanged. Stateless; usable
// wherever a FileDataDecoder is taken:
//   loader.SetFileDataDecoder(LuaFileDecryptor{});

#include <cstdint>
#include <optional>
#include <vector>

#include "scriptcrypto/FileDataDecoder.h"

class LuaFileDecryptor {
 public:
  void Decode(std::optional<std::vector<std::uint8_t>>& byteData) const;
  void operator()(std::optional<std::vector<std::uint8_t>>& byteData) const { Decode(byteData); }
};
