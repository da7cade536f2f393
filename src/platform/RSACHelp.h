#pragma once
// RSA and DES for scripts; the server computes with the same key sizes and
// paddings, so they stay RSA-1024 with PKCS#1 v1.5 and single DES-CBC.
//
// RSA keys travel as XML text:
//   <RSAKeyValue><Modulus>..</Modulus><Exponent>..</Exponent>[<P>..</P><Q>..</Q>
//   <DP>..</DP><DQ>..</DQ><InverseQ>..</InverseQ><D>..</D>]</RSAKeyValue>
// each element the Base64 of a big-endian unsigned number.
//
// Every failure throws: std::invalid_argument for arguments the operation
// cannot take (key text, key or IV length, data length), std::runtime_error
// for data that does not decrypt. Messages never repeat key material.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct RSAKeyPair {
  std::string privateKey;
  std::string publicKey;
};

class RSACHelp {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using ByteView = std::span<const std::uint8_t>;

  // A fresh 1024-bit pair with public exponent 65537.
  static RSAKeyPair RSAGenerateKey();

  // RSAES-PKCS1-v1_5; data may hold at most the modulus length minus 11 bytes.
  // A private key text is accepted; its public part is used.
  static Bytes RSAEncrypt(ByteView data, std::string_view publicKey);
  static Bytes RSADecrypt(ByteView data, std::string_view privateKey);

  // DES-CBC with PKCS#7 padding. The key must be 8 bytes and not weak or
  // semi-weak; the IV at least 8 bytes, of which the first 8 are used.
  // An absent key or IV is an error.
  static Bytes DESEncrypt(ByteView data, std::optional<ByteView> desrgbKey, std::optional<ByteView> desrgbIV);
  static Bytes DESDecrypt(ByteView data, std::optional<ByteView> desrgbKey, std::optional<ByteView> desrgbIV);
};
