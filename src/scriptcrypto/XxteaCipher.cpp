/*
 * Encrypts and decrypts by packing bytes into 32-bit words, mixing the words in place and
 * unpacking them again. Encrypt appends the plain length as an extra word before mixing; Decrypt
 * uses that word afterwards to drop the padding and to refuse data whose length does not fit. The
 * text and Base64 variants convert their arguments and end in these two, and the variants
 * returning a string turn none into an exception.
 */
#include "scriptcrypto/XxteaCipher.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>

#include "base/Base64.h"

namespace {

XxteaCipher::ByteView AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string AsText(const XxteaCipher::Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// An empty plain text is a valid result and gives an empty string; only none throws.
std::string RequireText(std::optional<XxteaCipher::Bytes> plain, const char* operation) {
  if (!plain) throw std::invalid_argument(std::string(operation) + ": the data does not decrypt with this key");
  return AsText(*plain);
}

}  // namespace

// Bytes after the 16th do not count, so a 24-byte key works like its first 16 bytes; a shorter key
// keeps zeros at the end.
XxteaCipher::KeyWords XxteaCipher::FixKey(ByteView key) {
  std::array<std::uint8_t, 16> fixed{};
  std::copy_n(key.begin(), std::min(key.size(), fixed.size()), fixed.begin());
  const auto words = ToUInt32Array(fixed, false);
  return {words[0], words[1], words[2], words[3]};
}

std::vector<std::uint32_t> XxteaCipher::ToUInt32Array(ByteView data, bool includeLength) {
  if (data.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("XxteaCipher: data longer than 4 GiB");
  // Rounds up to whole words: the 5 bytes 01 02 03 04 05 become 0x04030201 and 0x00000005, the
  // unused bytes staying zero.
  const std::size_t n = (data.size() + 3) / 4;
  std::vector<std::uint32_t> words(includeLength ? n + 1 : n, 0);
  // Here the words' memory already has the wanted byte order, so a plain copy equals the shifts in
  // the other branch.
  if constexpr (std::endian::native == std::endian::little) {
    std::copy(data.begin(), data.end(), reinterpret_cast<std::uint8_t*>(words.data()));
  } else {
    for (std::size_t i = 0; i < data.size(); ++i) words[i / 4] |= std::uint32_t{data[i]} << (8 * (i % 4));
  }
  if (includeLength) words[n] = static_cast<std::uint32_t>(data.size());
  return words;
}

// With includeLength, data must not be empty, because its last word is read; Decrypt returns early
// for empty input.
std::optional<XxteaCipher::Bytes> XxteaCipher::ToByteArray(std::span<const std::uint32_t> data, bool includeLength) {
  std::size_t count = data.size() * 4;
  if (includeLength) {
    // The last word holds the plain length; it must leave at most three bytes
    // of zero padding in the word before it.
    const std::int64_t m = static_cast<std::int32_t>(data.back());
    const std::int64_t n = static_cast<std::int64_t>(count) - 4;
    // For 3 words count is 12 and n is 8, so lengths 5 to 8 pass. For a single word n is 0, and
    // the test for negative values leaves only length 0.
    if (m < n - 3 || m > n || m < 0) return std::nullopt;
    count = static_cast<std::size_t>(m);
  }
  Bytes out(count);
  if constexpr (std::endian::native == std::endian::little) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    std::copy(bytes, bytes + count, out.begin());
  } else {
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(data[i / 4] >> (8 * (i % 4)));
  }
  return out;
}

void XxteaCipher::EncryptWords(std::span<std::uint32_t> v, const KeyWords& k) {
  const std::size_t n = v.size();
  if (n < 2) return;
  // Short data gets more rounds: 3 words take 6 + 17 = 23, and from 53 words on it is 6.
  std::uint32_t cycles = static_cast<std::uint32_t>(6 + 52 / n);
  std::uint32_t sum = 0;
  std::uint32_t z = v[n - 1];
  std::uint32_t y;
  while (cycles-- > 0) {
    sum += delta;
    const std::uint32_t e = (sum >> 2) & 3;
    std::size_t p = 0;
    for (; p < n - 1; ++p) {
      y = v[p + 1];
      // z takes the word just changed, so each word depends on the one before it; DecryptWords has
      // to undo them in reverse order.
      z = v[p] += MX(sum, y, z, p, e, k);
    }
    y = v[0];
    // The last word's right neighbour is v[0], already changed in this round.
    z = v[n - 1] += MX(sum, y, z, p, e, k);
  }
}

void XxteaCipher::DecryptWords(std::span<std::uint32_t> v, const KeyWords& k) {
  const std::size_t n = v.size();
  if (n < 2) return;
  const auto cycles = static_cast<std::uint32_t>(6 + 52 / n);
  // Starts at the sum EncryptWords ended with, wrapping modulo 2^32 in the same way. Taking off
  // delta once per round brings it to exactly zero after cycles rounds, which ends the loop.
  std::uint32_t sum = cycles * delta;
  std::uint32_t y = v[0];
  std::uint32_t z;
  while (sum != 0) {
    const std::uint32_t e = (sum >> 2) & 3;
    std::size_t p = n - 1;
    for (; p > 0; --p) {
      z = v[p - 1];
      y = v[p] -= MX(sum, y, z, p, e, k);
    }
    z = v[n - 1];
    // v[0] was changed first in the encrypting round, so it is restored last, when both neighbours
    // hold the values used then.
    y = v[0] -= MX(sum, y, z, p, e, k);
    sum -= delta;
  }
}

XxteaCipher::Bytes XxteaCipher::Encrypt(ByteView data, ByteView key) {
  if (data.empty()) return {};
  // The length word is read back as a signed 32-bit number: anything longer
  // would encrypt into something no one can decrypt.
  if (data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::length_error("XxteaCipher.Encrypt: data longer than 2 GiB");
  auto words = ToUInt32Array(data, true);
  EncryptWords(words, FixKey(key));
  // Without the length check ToByteArray cannot give none, so the dereference holds. The length
  // word is part of the output: 5 bytes become 3 words, 12 bytes.
  return *ToByteArray(words, false);
}

// The text overloads view the same bytes without converting them, so text and byte arguments with
// equal contents give equal ciphertext.
XxteaCipher::Bytes XxteaCipher::Encrypt(std::string_view data, ByteView key) { return Encrypt(AsBytes(data), key); }
XxteaCipher::Bytes XxteaCipher::Encrypt(ByteView data, std::string_view key) { return Encrypt(data, AsBytes(key)); }
XxteaCipher::Bytes XxteaCipher::Encrypt(std::string_view data, std::string_view key) {
  return Encrypt(AsBytes(data), AsBytes(key));
}

std::string XxteaCipher::EncryptToBase64String(ByteView data, ByteView key) {
  return orv::Base64Encode(Encrypt(data, key));
}
std::string XxteaCipher::EncryptToBase64String(std::string_view data, ByteView key) {
  return EncryptToBase64String(AsBytes(data), key);
}
std::string XxteaCipher::EncryptToBase64String(ByteView data, std::string_view key) {
  return EncryptToBase64String(data, AsBytes(key));
}
std::string XxteaCipher::EncryptToBase64String(std::string_view data, std::string_view key) {
  return EncryptToBase64String(AsBytes(data), AsBytes(key));
}

std::optional<XxteaCipher::Bytes> XxteaCipher::Decrypt(ByteView data, ByteView key) {
  if (data.empty()) return Bytes{};
  // A size that is not a multiple of four is not refused here; the last word is filled with zeros
  // and the length check decides.
  auto words = ToUInt32Array(data, false);
  DecryptWords(words, FixKey(key));
  return ToByteArray(words, true);
}

std::optional<XxteaCipher::Bytes> XxteaCipher::Decrypt(ByteView data, std::string_view key) {
  return Decrypt(data, AsBytes(key));
}

std::optional<XxteaCipher::Bytes> XxteaCipher::DecryptBase64String(std::string_view data, ByteView key) {
  // The decoded temporary lives until Decrypt has returned, so the view of it stays valid.
  return Decrypt(orv::Base64Decode(data), key);
}
std::optional<XxteaCipher::Bytes> XxteaCipher::DecryptBase64String(std::string_view data, std::string_view key) {
  return DecryptBase64String(data, AsBytes(key));
}

std::string XxteaCipher::DecryptToString(ByteView data, ByteView key) {
  return RequireText(Decrypt(data, key), "XxteaCipher.DecryptToString");
}
std::string XxteaCipher::DecryptToString(ByteView data, std::string_view key) {
  return DecryptToString(data, AsBytes(key));
}
// Fails in two ways: bad Base64 throws while decoding, before the key is used, and an unfitting
// length word throws from RequireText.
std::string XxteaCipher::DecryptBase64StringToString(std::string_view data, ByteView key) {
  return RequireText(DecryptBase64String(data, key), "XxteaCipher.DecryptBase64StringToString");
}
std::string XxteaCipher::DecryptBase64StringToString(std::string_view data, std::string_view key) {
  return DecryptBase64StringToString(data, AsBytes(key));
}
