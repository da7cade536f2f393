/*
 * Joins marker and ciphertext into one file and takes them apart again, leaving the cipher work to
 * XxteaCipher.
 */
#include "scriptcrypto/ScriptFileFormat.h"

#include <algorithm>

#include "scriptcrypto/XxteaCipher.h"

namespace orv {

bool ScriptFileFormat::HasMarker(std::span<const std::uint8_t> file,
                                 std::span<const std::uint8_t, kMarkerLength> marker) {
  // The size test must come first, since std::equal would read past the end of a shorter file.
  return file.size() >= kMarkerLength && std::equal(marker.begin(), marker.end(), file.begin());
}

std::vector<std::uint8_t> ScriptFileFormat::Encrypt(std::span<const std::uint8_t> plain,
                                                    std::span<const std::uint8_t, kMarkerLength> marker,
                                                    std::span<const std::uint8_t> key) {
  // A 5-byte script gives 12 cipher bytes and a 36-byte file; an empty one gives the marker alone,
  // which decodes to an empty script, not to none.
  const auto cipher = XxteaCipher::Encrypt(plain, key);
  std::vector<std::uint8_t> file(marker.begin(), marker.end());
  file.resize(kMarkerLength + cipher.size());
  std::copy(cipher.begin(), cipher.end(), file.begin() + kMarkerLength);
  return file;
}

void ScriptFileFormat::Decode(std::optional<std::vector<std::uint8_t>>& byteData,
                              std::span<const std::uint8_t, kMarkerLength> marker, std::span<const std::uint8_t> key) {
  if (!byteData || !HasMarker(*byteData, marker)) return;
  const std::span<const std::uint8_t> payload(byteData->data() + kMarkerLength, byteData->size() - kMarkerLength);
  // payload points into byteData, which is replaced only after Decrypt has returned its own
  // buffer.
  byteData = XxteaCipher::Decrypt(payload, key);
}

}  // namespace orv
