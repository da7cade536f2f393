#pragma once
// An MD5 or SHA-256 computed piece by piece whose state can be saved as text
// and restored later, so a download resumed in a later run goes on hashing
// where the interrupted one stopped instead of reading its bytes again. The
// saved text is for this build of the app on this machine; a text that does
// not fit is refused on restore, and the caller hashes from the start.
// One object is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class ResumableDigest {
 public:
  enum class Algorithm { MD5, SHA256 };

  explicit ResumableDigest(Algorithm algorithm);
  ~ResumableDigest();
  ResumableDigest(const ResumableDigest&) = delete;
  ResumableDigest& operator=(const ResumableDigest&) = delete;

  Algorithm algorithm() const { return algorithm_; }
  void Update(const void* data, std::size_t size);
  // Starts over, as if nothing had been hashed.
  void Reset();
  // Lower-case hex of the digest of everything hashed; the object then starts over.
  std::string FinalHex();

  std::string SaveState() const;
  // False (and the object unchanged) when the text is not a saved state of this algorithm.
  bool RestoreState(std::string_view text);

 private:
  struct Context;
  Algorithm algorithm_;
  std::unique_ptr<Context> context_;
};
