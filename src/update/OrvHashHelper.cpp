/*
 * Computes MD5, SHA-1 and SHA-256 through OpenSSL's EVP interface and turns the result into hex
 * text or, for MD5, a pair of integers. The Calc methods are thin: they pick an algorithm and an
 * input form, call Digest or DigestFile, and hand the raw bytes to a conversion. Those helpers
 * feed a local Hasher, which must see its updates first and Final once at the end. Bytes and text
 * go in as one update, streams and files in chunks, so their size does not decide the memory used.
 * Failures leave as exceptions, and no state is shared between calls.
 */
#include "update/OrvHashHelper.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace {

// Large enough that per-chunk overhead vanishes next to the digest itself.
constexpr std::size_t kChunkSize = 256 * 1024;

enum class Algorithm { MD5, SHA1, SHA256 };

// Lets unique_ptr release the context with the OpenSSL call that matches EVP_MD_CTX_new; plain
// delete would not fit this type.
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// One digest computation; the OpenSSL context goes with the object on every path.
class Hasher {
 public:
  // If a later step of the constructor throws, ctx_ is already a complete member and frees the
  // context, although the Hasher destructor does not run.
  explicit Hasher(Algorithm algorithm) : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_) throw std::bad_alloc();
    const EVP_MD* md = algorithm == Algorithm::MD5    ? EVP_md5()
                       : algorithm == Algorithm::SHA1 ? EVP_sha1()
                                                      : EVP_sha256();
    if (EVP_DigestInit_ex(ctx_.get(), md, nullptr) != 1) throw std::runtime_error("cannot start a digest");
  }

  void Update(const void* data, std::size_t size) {
    // An empty view may carry a null pointer, so a size of zero skips OpenSSL and leaves the
    // digest unchanged.
    if (size > 0 && EVP_DigestUpdate(ctx_.get(), data, size) != 1) throw std::runtime_error("digest update failed");
  }

  // Ends the computation; the context takes no further Update without a new init.
  std::vector<std::uint8_t> Final() {
    std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), digest.data(), &size) != 1) throw std::runtime_error("digest final failed");
    // The buffer starts at the largest size of any digest and is cut to what was written: 16 bytes
    // for MD5, 20 for SHA-1, 32 for SHA-256. Without the cut, the hex text would end in padding
    // zeros.
    digest.resize(size);
    return digest;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx_;
};

std::vector<std::uint8_t> Digest(Algorithm algorithm, OrvHashHelper::ByteView bytes) {
  Hasher hasher(algorithm);
  hasher.Update(bytes.data(), bytes.size());
  return hasher.Final();
}

std::vector<std::uint8_t> Digest(Algorithm algorithm, std::string_view utf8Str) {
  Hasher hasher(algorithm);
  hasher.Update(utf8Str.data(), utf8Str.size());
  return hasher.Final();
}

// Leaves the stream with eof and fail set, so a caller who wants to use it again has to clear it
// first. A stream with nothing left gives the digest of zero bytes.
std::vector<std::uint8_t> Digest(Algorithm algorithm, std::istream& stream) {
  if (!stream) throw std::ios_base::failure("cannot hash a stream that is already failed");
  Hasher hasher(algorithm);
  std::vector<char> chunk(kChunkSize);
  while (stream) {
    stream.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // The last read usually falls short, so gcount and not the chunk size says what to hash: 600
    // KiB arrive as 256, 256 and 88 KiB. When the length is an exact multiple, one more read
    // yields 0 bytes, which Update ignores.
    hasher.Update(chunk.data(), static_cast<std::size_t>(stream.gcount()));
  }
  // Running out of data sets eof and fail; bad alone means the read itself failed.
  if (stream.bad() || !stream.eof()) throw std::ios_base::failure("reading the stream to hash failed");
  return hasher.Final();
}

// Uses plain descriptors instead of a stream so that the exception can carry the errno of the
// failed call along with the path.
std::vector<std::uint8_t> DigestFile(Algorithm algorithm, const std::filesystem::path& path) {
  auto fail = [&path](int error) {
    throw std::filesystem::filesystem_error("cannot hash file", path, std::error_code(error, std::generic_category()));
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(errno);
  // Closes the descriptor on every way out, including exceptions from Hasher or fail. It is
  // declared after the open check, so it holds a valid descriptor.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  Hasher hasher(algorithm);
  std::vector<char> chunk(kChunkSize);
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got == 0) break;
    if (got < 0) {
      // A signal can interrupt a read before any data arrives; nothing was consumed, so the read
      // is simply repeated.
      if (errno == EINTR) continue;
      fail(errno);
    }
    hasher.Update(chunk.data(), static_cast<std::size_t>(got));
  }
  return hasher.Final();
}

}  // namespace

std::string OrvHashHelper::ConvertToHexString(std::uint8_t b, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // The high half comes first: 0xA7 gives "a7". The braces build a string from two characters;
  // parentheses would select the constructor taking a count and a character.
  return {digits[b >> 4], digits[b & 0x0F]};
}

// Two characters per byte, leading zeros kept, so an MD5 gives 32 characters and an empty view an
// empty string.
std::string OrvHashHelper::ConvertToHexString(ByteView bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 0x0F]);
  }
  return hex;
}

std::string OrvHashHelper::CalcMD5(ByteView bytes, bool upper) {
  return ConvertToHexString(Digest(Algorithm::MD5, bytes), upper);
}
std::string OrvHashHelper::CalcMD5(std::istream& stream, bool upper) {
  return ConvertToHexString(Digest(Algorithm::MD5, stream), upper);
}
std::string OrvHashHelper::CalcMD5(std::string_view utf8Str, bool upper) {
  return ConvertToHexString(Digest(Algorithm::MD5, utf8Str), upper);
}

// Reads each half with its first byte as the most significant. Bytes 00 to 07 become
// 0x0001020304050607. The value is built unsigned, so shifting is well defined, and a first byte
// of 0x80 or more turns negative in the cast: eight 0xff bytes give -1.
OrvHashHelper::MD5Pair OrvHashHelper::ConvertMD5BytesToLongArray(std::span<const std::uint8_t, 16> hashBytes) {
  MD5Pair pair{};
  for (std::size_t half = 0; half < 2; ++half) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < 8; ++k) value = (value << 8) | hashBytes[half * 8 + k];
    pair[half] = static_cast<std::int64_t>(value);
  }
  return pair;
}

// Inverse of ConvertMD5BytesToLongArray: k = 0 shifts by 56 and takes the top byte, k = 7 shifts
// by 0 and takes the lowest. The pair 1 and -1 gives "0000000000000001ffffffffffffffff".
std::string OrvHashHelper::ConvertMD5LongToString(std::int64_t hashA, std::int64_t hashB, bool upper) {
  std::array<std::uint8_t, 16> bytes{};
  const std::array<std::uint64_t, 2> halves{static_cast<std::uint64_t>(hashA), static_cast<std::uint64_t>(hashB)};
  for (std::size_t half = 0; half < 2; ++half)
    for (std::size_t k = 0; k < 8; ++k) bytes[half * 8 + k] = static_cast<std::uint8_t>(halves[half] >> (8 * (7 - k)));
  return ConvertToHexString(bytes, upper);
}

OrvHashHelper::MD5Pair OrvHashHelper::CalcMD5ToULongArray(ByteView bytes) {
  const auto digest = Digest(Algorithm::MD5, bytes);
  // The fixed-size span requires exactly 16 bytes, which an MD5 digest has. It points into the
  // local vector, but the pair is returned by value.
  return ConvertMD5BytesToLongArray(std::span<const std::uint8_t, 16>(digest.data(), 16));
}
OrvHashHelper::MD5Pair OrvHashHelper::CalcMD5ToLongArray(std::istream& stream) {
  const auto digest = Digest(Algorithm::MD5, stream);
  return ConvertMD5BytesToLongArray(std::span<const std::uint8_t, 16>(digest.data(), 16));
}
// The elements are signed here too, just as in CalcMD5ToLongArray.
OrvHashHelper::MD5Pair OrvHashHelper::CalcMD5ToULongArray(std::string_view utf8Str) {
  const auto digest = Digest(Algorithm::MD5, utf8Str);
  return ConvertMD5BytesToLongArray(std::span<const std::uint8_t, 16>(digest.data(), 16));
}

std::string OrvHashHelper::CalcSHA1(ByteView bytes, bool upper) {
  return ConvertToHexString(Digest(Algorithm::SHA1, bytes), upper);
}
std::string OrvHashHelper::CalcSHA1(std::istream& stream, bool upper) {
  return ConvertToHexString(Digest(Algorithm::SHA1, stream), upper);
}
std::string OrvHashHelper::CalcSHA1(std::string_view utf8Str, bool upper) {
  return ConvertToHexString(Digest(Algorithm::SHA1, utf8Str), upper);
}

std::string OrvHashHelper::CalcSHA256(ByteView bytes, bool upper) {
  return ConvertToHexString(Digest(Algorithm::SHA256, bytes), upper);
}
std::string OrvHashHelper::CalcSHA256(std::istream& stream, bool upper) {
  return ConvertToHexString(Digest(Algorithm::SHA256, stream), upper);
}
std::string OrvHashHelper::CalcSHA256(std::string_view utf8Str, bool upper) {
  return ConvertToHexString(Digest(Algorithm::SHA256, utf8Str), upper);
}

// Unlike the stream overload, this reports errors as filesystem_error, through DigestFile.
std::string OrvHashHelper::CalcFileMD5(const std::filesystem::path& path, bool upper) {
  return ConvertToHexString(DigestFile(Algorithm::MD5, path), upper);
}
