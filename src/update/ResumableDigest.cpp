/*
 * Computes an MD5 or SHA-256 whose progress can be saved as text and picked up later, so that
 * resumed data need not be hashed again from the start. SaveState writes the raw context as a tag
 * plus hex words, and RestoreState checks such text before replacing the live context. Updates
 * then continue from that point until FinalHex, which also resets the object.
 */
#include "update/ResumableDigest.h"

// The low-level digest contexts are plain structs whose fields can be saved;
// the EVP interface hides its state. They run the same assembly as EVP.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <array>
#include <charconv>
#include <cstring>

#include "update/OrvHashHelper.h"

// Equal sizes mean no padding, so copying the words captures the complete state. The text lengths
// follow: 184 hex digits for MD5, 224 for SHA-256.
static_assert(sizeof(MD5_CTX) == 23 * sizeof(std::uint32_t), "MD5_CTX is saved as 23 words");
static_assert(sizeof(SHA256_CTX) == 28 * sizeof(std::uint32_t), "SHA256_CTX is saved as 28 words");

struct ResumableDigest::Context {
  MD5_CTX md5;
  SHA256_CTX sha256;
};

namespace {

constexpr std::string_view kMD5Tag = "md5:";
constexpr std::string_view kSHA256Tag = "sha256:";

template <class Ctx>
std::string Words(const Ctx& ctx) {
  std::array<std::uint32_t, sizeof(Ctx) / 4> words{};
  // The words use the host's byte order, so a state with a partly filled block restores correctly
  // on a machine of the same order.
  std::memcpy(words.data(), &ctx, sizeof ctx);
  std::string text;
  text.reserve(words.size() * 8);
  // Eight digits plus the terminating null that snprintf writes.
  char piece[9];
  for (std::uint32_t w : words) {
    std::snprintf(piece, sizeof piece, "%08x", w);
    text += piece;
  }
  return text;
}

template <class Ctx>
bool FromWords(std::string_view text, Ctx& ctx) {
  std::array<std::uint32_t, sizeof(Ctx) / 4> words{};
  // Checked before parsing, so that each eight-digit piece below lies inside the text.
  if (text.size() != words.size() * 8) return false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const char* first = text.data() + i * 8;
    auto [end, ec] = std::from_chars(first, first + 8, words[i], 16);
    // Parsing must use up all eight characters; "0000001g" stops early and fails.
    if (ec != std::errc() || end != first + 8) return false;
  }
  std::memcpy(&ctx, words.data(), sizeof ctx);
  return true;
}

}  // namespace

ResumableDigest::ResumableDigest(Algorithm algorithm) : algorithm_(algorithm), context_(std::make_unique<Context>()) {
  Reset();
}

// Defined here because destroying context_ needs the full Context type.
ResumableDigest::~ResumableDigest() = default;

void ResumableDigest::Reset() {
  if (algorithm_ == Algorithm::MD5) {
    MD5_Init(&context_->md5);
  } else {
    SHA256_Init(&context_->sha256);
  }
}

void ResumableDigest::Update(const void* data, std::size_t size) {
  if (size == 0) return;
  if (algorithm_ == Algorithm::MD5) {
    MD5_Update(&context_->md5, data, size);
  } else {
    SHA256_Update(&context_->sha256, data, size);
  }
}

std::string ResumableDigest::FinalHex() {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  std::size_t size = 0;
  if (algorithm_ == Algorithm::MD5) {
    MD5_Final(digest.data(), &context_->md5);
    size = MD5_DIGEST_LENGTH;
  } else {
    SHA256_Final(digest.data(), &context_->sha256);
    size = SHA256_DIGEST_LENGTH;
  }
  // Finishing uses up the context, so it is started afresh for the next body.
  Reset();
  return OrvHashHelper::ConvertToHexString(OrvHashHelper::ByteView(digest.data(), size));
}

std::string ResumableDigest::SaveState() const {
  if (algorithm_ == Algorithm::MD5) return std::string(kMD5Tag) + Words(context_->md5);
  return std::string(kSHA256Tag) + Words(context_->sha256);
}

bool ResumableDigest::RestoreState(std::string_view text) {
  const std::string_view tag = algorithm_ == Algorithm::MD5 ? kMD5Tag : kSHA256Tag;
  // The tag keeps an MD5 state out of a SHA-256 digest and the reverse.
  if (text.substr(0, tag.size()) != tag) return false;
  text.remove_prefix(tag.size());
  // Works on a copy, so refused text leaves the running digest as it was.
  Context restored = *context_;
  const bool ok = algorithm_ == Algorithm::MD5 ? FromWords(text, restored.md5) : FromWords(text, restored.sha256);
  if (!ok) return false;
  // A partial block longer than a block would make the next update overrun it.
  const unsigned num = algorithm_ == Algorithm::MD5 ? restored.md5.num : restored.sha256.num;
  // Both algorithms use 64-byte blocks, so one constant serves: 63 buffered bytes pass, 64 do not.
  if (num >= MD5_CBLOCK) return false;
  // md_len tells SHA256_Final how many bytes to write, and FinalHex relies on 32.
  if (algorithm_ == Algorithm::SHA256 && restored.sha256.md_len != SHA256_DIGEST_LENGTH) return false;
  *context_ = restored;
  return true;
}
