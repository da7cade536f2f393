/*
 * Passes script strings to the shared Base64 code; decoding "WVE9PQ==" gives "YQ==" first and then
 * "a".
 */
#include "scriptcrypto/OrvTool.h"

#include "base/Base64.h"

std::string OrvTool::Base64Encode(std::string_view str) { return orv::Base64Encode(str); }

std::string OrvTool::Base64Decode(std::string_view str) {
  const auto once = orv::Base64Decode(str);
  const auto twice = orv::Base64Decode(std::string_view(reinterpret_cast<const char*>(once.data()), once.size()));
  return {twice.begin(), twice.end()};
}
