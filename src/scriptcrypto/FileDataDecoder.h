#pragma once
// The script file loader's decoder hook: it receives a file's bytes and may
// replace them, with other bytes or with none (a file that cannot be read).

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

using FileDataDecoder = std::function<void(std::optional<std::vector<std::uint8_t>>& byteData)>;
