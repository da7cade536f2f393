#pragma once
// XXTEA (Corrected Block TEA) with the byte and length conventions of the
// game's encrypted files: little-endian words, the plain length appended as a
// last word before encryption, keys zero-padded or cut to 16 bytes.
// Text arguments are taken as UTF-8 bytes; Base64 is the standard alphabet.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class XxteaCipher {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using ByteView = std::span<const std::uint8_t>;

  static constexpr std::uint32_t delta = 0x9E3779B9u;

  // Ciphertext of 4 * (ceil(len / 4) + 1) bytes; empty data gives empty output.
  static Bytes Encrypt(ByteView data, ByteView key);
  static Bytes Encrypt(std::string_view data, ByteView key);
  static Bytes Encrypt(ByteView data, std::string_view key);
  static Bytes Encrypt(std::string_view data, std::string_view key);

  static std::string EncryptToBase64String(ByteView data, ByteView key);
  static std::string EncryptToBase64String(std::string_view data, ByteView key);
  static std::string EncryptToBase64String(ByteView data, std::string_view key);
  static std::string EncryptToBase64String(std::string_view data, std::string_view key);

  // None when the decrypted length word does not fit the data (wrong key or
  // damaged data).
  static std::optional<Bytes> Decrypt(ByteView data, ByteView key);
  static std::optional<Bytes> Decrypt(ByteView data, std::string_view key);

  // Throw orv::FormatError on text that is not Base64.
  static std::optional<Bytes> DecryptBase64String(std::string_view data, ByteView key);
  static std::optional<Bytes> DecryptBase64String(std::string_view data, std::string_view key);

  // Throw std::invalid_argument where Decrypt gives none.
  static std::string DecryptToString(ByteView data, ByteView key);
  static std::string DecryptToString(ByteView data, std::string_view key);
  static std::string DecryptBase64StringToString(std::string_view data, ByteView key);
  static std::string DecryptBase64StringToString(std::string_view data, std::string_view key);

 private:
  using KeyWords = std::array<std::uint32_t, 4>;

  static KeyWords FixKey(ByteView key);
  static std::vector<std::uint32_t> ToUInt32Array(ByteView data, bool includeLength);
  static std::optional<Bytes> ToByteArray(std::span<const std::uint32_t> data, bool includeLength);
  static void EncryptWords(std::span<std::uint32_t> v, const KeyWords& k);
  static void DecryptWords(std::span<std::uint32_t> v, const KeyWords& k);
  static std::uint32_t MX(std::uint32_t sum, std::uint32_t y, std::uint32_t z, std::size_t p, std::uint32_t e,
                          const KeyWords& k) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
  }
};
