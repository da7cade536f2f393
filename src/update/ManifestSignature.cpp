/*
 * Signs byte strings with an Ed25519 private key and checks such signatures through OpenSSL's EVP
 * interface. A key text becomes an EVP_PKEY of the one accepted type before it is used, and the
 * unique_ptr aliases free OpenSSL's objects on each way out. Signing and deriving the public half
 * throw on failure; checking returns the reason as text, so a caller can log it and end its step
 * in order.
 */
#include "update/ManifestSignature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

#include "base/Base64.h"

namespace orv {
namespace {

constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Reports the oldest entry of the thread's OpenSSL error queue and drops the rest, so a later
// failure does not pick up a reason left over from this one.
std::string OpenSslError() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown OpenSSL error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// The BIO reads the view's own memory without copying it, so pem only has to live through this
// call. A null Key means the text did not parse.
Key ReadPem(std::string_view pem, bool isPrivate) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  EVP_PKEY* key = nullptr;
  if (bio)
    key = isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                    : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
  return Key(key, &EVP_PKEY_free);
}

Key PrivateKey(std::string_view pem) {
  Key key = ReadPem(pem, true);
  if (!key) throw std::runtime_error("not a PEM private key: " + OpenSslError());
  // A PEM block of another kind, such as an RSA key, parses well and is turned down only here.
  if (EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) throw std::runtime_error("the private key is not an Ed25519 key");
  return key;
}

// The public key, or none with the reason in error.
Key PublicKey(std::string_view text, std::string& error) {
  if (text.find("-----BEGIN") != std::string_view::npos) {
    Key key = ReadPem(text, false);
    if (!key) {
      error = "the public key is not a PEM public key: " + OpenSslError();
      return Key(nullptr, &EVP_PKEY_free);
    }
    if (EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
      error = "the public key is not an Ed25519 key";
      return Key(nullptr, &EVP_PKEY_free);
    }
    return key;
  }
  std::vector<std::uint8_t> raw;
  try {
    raw = Base64Decode(text);
  } catch (const FormatError& e) {
    error = std::string("the public key is not Base64: ") + e.what();
    return Key(nullptr, &EVP_PKEY_free);
  }
  // Counted before OpenSSL sees the key, so the message can name the size: 32 bytes are 44 Base64
  // characters, and a text cut to 40 decodes to 30 bytes and ends here.
  if (raw.size() != kPublicKeyBytes) {
    error = "the public key has " + std::to_string(raw.size()) + " bytes instead of 32";
    return Key(nullptr, &EVP_PKEY_free);
  }
  Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw.data(), raw.size()), &EVP_PKEY_free);
  if (!key) error = "the public key is not usable: " + OpenSslError();
  return key;
}

}  // namespace

std::vector<std::uint8_t> SignManifest(std::string_view privateKeyPem, std::span<const std::uint8_t> bytes) {
  const Key key = PrivateKey(privateKeyPem);
  Context context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::vector<std::uint8_t> signature(kSignatureBytes);
  std::size_t length = signature.size();
  // The digest argument is null because Ed25519 does its own hashing; it also works only in one
  // call over the whole message. length goes in as the buffer's capacity and comes out as the
  // bytes used.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &length, bytes.data(), bytes.size()) != 1)
    throw std::runtime_error("signing failed: " + OpenSslError());
  signature.resize(length);
  return signature;
}

std::string PublicKeyOfPrivateKey(std::string_view privateKeyPem) {
  const Key key = PrivateKey(privateKeyPem);
  std::vector<std::uint8_t> raw(kPublicKeyBytes);
  std::size_t length = raw.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), raw.data(), &length) != 1)
    throw std::runtime_error("cannot read the public key: " + OpenSslError());
  raw.resize(length);
  return Base64Encode(raw);
}

std::optional<std::string> ManifestSignatureProblem(std::string_view publicKey, std::span<const std::uint8_t> bytes,
                                                    std::span<const std::uint8_t> signature) {
  std::string error;
  const Key key = PublicKey(publicKey, error);
  if (!key) return error;
  if (signature.size() != kSignatureBytes)
    return "the signature has " + std::to_string(signature.size()) + " bytes instead of 64";
  Context context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return "cannot verify: " + OpenSslError();
  // 1 is a match, 0 a mismatch and a negative number an error; the last two get the same answer.
  // The queue is cleared because a failed check can leave entries that the next OpenSslError on
  // this thread would report.
  const int verdict = EVP_DigestVerify(context.get(), signature.data(), signature.size(), bytes.data(), bytes.size());
  ERR_clear_error();
  if (verdict != 1) return std::string("the signature does not match the manifest");
  return std::nullopt;
}

}  // namespace orv
