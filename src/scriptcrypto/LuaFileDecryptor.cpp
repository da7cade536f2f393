/*
 * Rebuilds marker and key for each call and keeps both alive while the file format reads them
 * through views.
 */
#include "scriptcrypto/LuaFileDecryptor.h"

#include "scriptcrypto/ScriptFileFormat.h"
#include "scriptcrypto/ScriptSecret.h"

void LuaFileDecryptor::Decode(std::optional<std::vector<std::uint8_t>>& byteData) const {
  const auto marker = orv::ScriptSecret::Marker();
  const auto key = orv::ScriptSecret::Key();
  orv::ScriptFileFormat::Decode(byteData, marker.bytes(), key.bytes());
}
