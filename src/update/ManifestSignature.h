#pragma once
// Ed25519 signatures over a file manifest's exact bytes (OpenSSL EVP). The
// server keeps the signature beside the manifest as "<manifest name>.sig",
// the 64 raw signature bytes. A public key is given as the Base64 of its 32
// raw bytes or as a PEM "PUBLIC KEY" block; a private key as a PEM block.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

inline constexpr std::string_view kManifestSignatureSuffix = ".sig";

// The signature of bytes; throws std::runtime_error for a key that is not an
// Ed25519 private key.
std::vector<std::uint8_t> SignManifest(std::string_view privateKeyPem, std::span<const std::uint8_t> bytes);
// The public half of a private key as Base64 of its raw bytes, the form the
// runtime settings take.
std::string PublicKeyOfPrivateKey(std::string_view privateKeyPem);

// Why signature is not a valid signature of bytes under publicKey, or none
// when it is.
std::optional<std::string> ManifestSignatureProblem(std::string_view publicKey, std::span<const std::uint8_t> bytes,
                                                    std::span<const std::uint8_t> signature);

}  // namespace orv
