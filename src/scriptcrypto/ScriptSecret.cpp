#include "scriptcrypto/ScriptSecret.h"

#include <openssl/crypto.h>

namespace orv {
namespace {
// Generated at configure time: kMarkerMasked/kMarkerMask and kKeyMasked/kKeyMask.
// volatile keeps the compiler from folding the pairs back into plain text.
#include "ScriptSecretData.inc"
}  // namespace

SecretBytes::SecretBytes(const volatile std::uint8_t* masked, const volatile std::uint8_t* mask) {
  for (std::size_t i = 0; i < kSize; ++i) bytes_[i] = static_cast<std::uint8_t>(masked[i] ^ mask[i]);
}

SecretBytes::~SecretBytes() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

SecretBytes ScriptSecret::Marker() { return SecretBytes(kMarkerMasked, kMarkerMask); }

SecretBytes ScriptSecret::Key() { return SecretBytes(kKeyMasked, kKeyMask); }

}  // namespace orv
