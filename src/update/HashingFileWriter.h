#pragma once
// Writes a download body to a file while its MD5 (and, when asked, SHA-256)
// is computed, all on the worker pool: the bytes handed over on the main
// thread are gathered into chunks that a write lane and a lane per digest
// take in order, side by side. Memory stays bounded whatever the body's
// size: a caller stops feeding while backedUp() holds.
//
// The writer may start at an offset of an existing file (a resumed download)
// with the digests' saved states; Restart empties the file and the digests.
// The file is opened by the write lane with the first bytes (or at Finish); a
// body that never filled a chunk (most files) is opened, written, hashed and
// ended by one job of that lane, so it costs one trip to the worker pool.
// Finish flushes, fsyncs and closes the file, then gives the digests, or
// their states for a later resumption, and can run the caller's conclusion
// (a check, the move into place) on the worker that ends last, so the whole
// end of a body is one trip to the worker pool and back. A write failure is
// kept and reported by Finish; failed() shows it early so a transfer can stop.
// Every 8 MiB of a large body are handed to the disk's writeback as they are
// written, so the flush that makes the file durable (Finish's fsync, or the
// caller's syncfs) has little left to wait for.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/async.h"
#include "engine/serial_work.h"

class HashingFileWriter {
 public:
  static constexpr std::size_t kChunkBytes = 256 * 1024;
  static constexpr std::size_t kMaxBufferedBytes = 8 * 1024 * 1024;

  struct Outcome {
    std::string error;  // empty on success
    std::uint64_t size = 0;
    std::string md5;  // lower-case hex (or empty when states were asked for)
    std::string sha256;
    std::string md5State;  // when states were asked for
    std::string sha256State;
    bool ok() const { return error.empty(); }
  };
  // Runs on a worker once the file is closed and the digests are final.
  using Conclusion = std::function<void(const Outcome&)>;

  // Main thread. The file is emptied unless offset > 0, then cut to offset;
  // the digest states must match its first offset bytes, or the writer
  // starts from the first byte (size() then reads 0).
  HashingFileWriter(std::string path, bool withSha256, std::uint64_t offset = 0, const std::string& md5State = {},
                    const std::string& sha256State = {});
  // Closes the file if Finish did not run; what was written stays.
  ~HashingFileWriter();
  HashingFileWriter(const HashingFileWriter&) = delete;
  HashingFileWriter& operator=(const HashingFileWriter&) = delete;

  void Append(std::span<const std::uint8_t> bytes);
  // How many bytes the body will bring (its Content-Length): the chunk that
  // gathers them is sized to fit, so a small body costs a small buffer.
  void ExpectBytes(std::uint64_t count) { expected_ = count; }
  void Restart();
  bool backedUp() const;
  // False: Finish closes the file without an fsync; the caller makes it durable
  // later (a syncfs before it relies on the file).
  void SetSyncOnFinish(bool sync) { sync_ = sync; }
  bool failed() const;
  // Bytes in the file once everything handed over is written.
  std::uint64_t size() const { return size_; }
  const std::string& path() const { return path_; }

  // saveStates: give the digests' states instead of the digests. conclude,
  // when given, runs on a worker with the outcome before the task ends.
  engine::Task<Outcome> Finish(bool saveStates, Conclusion conclude = {});

 private:
  struct Shared;
  struct Ending;
  class EndingAwaiter;
  void PostChunk();

  std::string path_;
  std::shared_ptr<Shared> shared_;
  engine::SerialWork write_lane_;
  engine::SerialWork md5_lane_;
  engine::SerialWork sha256_lane_;
  std::shared_ptr<std::vector<std::uint8_t>> chunk_;
  std::uint64_t size_ = 0;
  std::uint64_t expected_ = 0;  // bytes still to come, when known
  bool digestsPosted_ = false;  // a job went to a digest lane
  bool finished_ = false;
  bool sync_ = true;
};
