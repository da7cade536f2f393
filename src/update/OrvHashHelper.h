#pragma once
// MD5, SHA-1 and SHA-256 digests as hex text (lower case unless upper is
// true), and the two-integer form of an MD5 digest used by native callers.
// Text is hashed as its UTF-8 bytes; a stream from its current position to its
// end, read in chunks and neither rewound nor closed. Stateless and safe from
// any thread. Read failures propagate as exceptions.

#include <array>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <span>
#include <string>
#include <string_view>

class OrvHashHelper {
 public:
  using ByteView = std::span<const std::uint8_t>;
  // Element 0: digest bytes 0-7 as a big-endian signed number; element 1: bytes 8-15.
  using MD5Pair = std::array<std::int64_t, 2>;

  static std::string ConvertToHexString(std::uint8_t b, bool upper = false);
  static std::string ConvertToHexString(ByteView bytes, bool upper = false);

  // A stream that is already failed, or fails while it is read, throws
  // std::ios_base::failure.
  static std::string CalcMD5(ByteView bytes, bool upper = false);
  static std::string CalcMD5(std::istream& stream, bool upper = false);
  static std::string CalcMD5(std::string_view utf8Str, bool upper = false);

  static std::string ConvertMD5LongToString(std::int64_t hashA, std::int64_t hashB, bool upper = false);
  static MD5Pair CalcMD5ToULongArray(ByteView bytes);
  static MD5Pair CalcMD5ToLongArray(std::istream& stream);
  static MD5Pair CalcMD5ToULongArray(std::string_view utf8Str);

  static std::string CalcSHA1(ByteView bytes, bool upper = false);
  static std::string CalcSHA1(std::istream& stream, bool upper = false);
  static std::string CalcSHA1(std::string_view utf8Str, bool upper = false);

  static std::string CalcSHA256(ByteView bytes, bool upper = false);
  static std::string CalcSHA256(std::istream& stream, bool upper = false);
  static std::string CalcSHA256(std::string_view utf8Str, bool upper = false);

  // MD5 of a whole file, read in chunks. A file that cannot be opened or read
  // throws std::filesystem::filesystem_error naming the path and the reason.
  static std::string CalcFileMD5(const std::filesystem::path& path, bool upper = false);

 private:
  static MD5Pair ConvertMD5BytesToLongArray(std::span<const std::uint8_t, 16> hashBytes);
};
