/*
 * Applies the built-in marker and key to the script file format, rebuilding them on each call.
 */
#include "scriptcrypto/LuaFileEncryptor.h"

#include "scriptcrypto/ScriptFileFormat.h"
#include "scriptcrypto/ScriptSecret.h"

namespace orv {

// Input that already carries the marker is encrypted again; IsEncrypted lets a caller avoid that.
std::vector<std::uint8_t> LuaFileEncryptor::Encrypt(std::span<const std::uint8_t> plainScript) {
  const auto marker = ScriptSecret::Marker();
  const auto key = ScriptSecret::Key();
  return ScriptFileFormat::Encrypt(plainScript, marker.bytes(), key.bytes());
}

bool LuaFileEncryptor::IsEncrypted(std::span<const std::uint8_t> file) {
  const auto marker = ScriptSecret::Marker();
  return ScriptFileFormat::HasMarker(file, marker.bytes());
}

}  // namespace orv
