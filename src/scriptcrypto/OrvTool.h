#pragma once
// Base64 helpers for scripts. Note the asymmetry: Base64Decode undoes two
// successive Base64Encode calls, not one.

#include <string>
#include <string_view>

class OrvTool {
 public:
  // The UTF-8 bytes of str, Base64-encoded once.
  static std::string Base64Encode(std::string_view str);
  // Base64-decodes str, then decodes the resulting text again. Throws
  // orv::FormatError when either step meets text that is not Base64.
  static std::string Base64Decode(std::string_view str);
};
