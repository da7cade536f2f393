#include "update/HashingFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <coroutine>
#include <cstring>
#include <exception>
#include <optional>

#include "base/FileOps.h"
#include "engine/main_thread_queue.h"
#include "update/ResumableDigest.h"

namespace {
constexpr std::uint64_t kWritebackBytes = 8u << 20;
}  // namespace

struct HashingFileWriter::Shared {
  // Write lane only.
  std::string path;
  std::uint64_t offset = 0;  // where the file starts when it is opened
  bool opened = false;
  int fd = -1;
  std::uint64_t written = 0;      // by this writer, since the file was opened
  std::uint64_t writtenBack = 0;  // of those, handed to the disk's writeback
  std::string error;
  // MD5 lane only.
  ResumableDigest md5{ResumableDigest::Algorithm::MD5};
  // SHA-256 lane only.
  std::optional<ResumableDigest> sha256;
  // Any thread.
  std::atomic<bool> failed{false};
  std::atomic<std::size_t> buffered{0};

  void Fail(std::string text) {
    if (error.empty()) error = std::move(text);
    failed = true;
  }
  void EnsureOpen() {
    if (opened || failed) return;
    opened = true;
    orv::FileOps& ops = orv::CurrentFileOps();
    if (offset > 0 && ::truncate(path.c_str(), static_cast<off_t>(offset)) != 0) {
      Fail("cannot cut \"" + path + "\" to " + std::to_string(offset) + " bytes: " + std::strerror(errno));
      return;
    }
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (offset > 0 ? O_APPEND : O_TRUNC);
    fd = ops.Open(path.c_str(), flags, 0644);
    if (fd < 0) Fail("cannot open \"" + path + "\": " + std::strerror(errno));
  }
  void Close() {
    if (fd < 0) return;
    orv::CurrentFileOps().Close(fd);
    fd = -1;
  }
  // The end of the file: written, fsynced when asked, closed; the first failure goes to outcome.
  void CloseForGood(bool sync, Outcome& outcome);
  static void EndDigest(ResumableDigest& digest, bool saveState, std::string& value, std::string& state);
  void Write(const std::vector<std::uint8_t>& chunk) {
    EnsureOpen();
    if (fd < 0 || failed) return;
    orv::FileOps& ops = orv::CurrentFileOps();
    std::size_t done = 0;
    while (done < chunk.size()) {
      const ssize_t n = ops.Write(fd, chunk.data() + done, chunk.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail(std::strerror(errno));
        return;
      }
      done += static_cast<std::size_t>(n);
    }
    written += chunk.size();
    // Starts the disk on what a large body wrote so far, without waiting for
    // it, so the flush that makes the file durable later has little left.
    if (written - writtenBack >= kWritebackBytes) {
      ::sync_file_range(fd, static_cast<off_t>(offset + writtenBack), static_cast<off_t>(written - writtenBack),
                        SYNC_FILE_RANGE_WRITE);
      writtenBack = written;
    }
  }
};

// The end of a body: the write lane and each digest lane arrive once; the
// last to arrive runs the conclusion and hands the outcome to the main thread.
struct HashingFileWriter::Ending {
  Outcome outcome;  // each lane fills its own members
  Conclusion conclude;
  std::exception_ptr error;  // thrown by the conclusion
  std::atomic<int> left{0};
  std::coroutine_handle<> waiting;  // main thread only, like the two below
  bool done = false;
  bool abandoned = false;

  static void Arrive(const std::shared_ptr<Ending>& self) {
    if (self->left.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (self->conclude) {
      try {
        self->conclude(self->outcome);
      } catch (...) {
        self->error = std::current_exception();
      }
    }
    engine::MainThreadQueue::Post([self] {
      self->done = true;
      if (!self->abandoned && self->waiting) self->waiting.resume();
    });
  }
};

class HashingFileWriter::EndingAwaiter {
 public:
  explicit EndingAwaiter(std::shared_ptr<Ending> ending) : ending_(std::move(ending)) {}
  EndingAwaiter(const EndingAwaiter&) = delete;
  EndingAwaiter& operator=(const EndingAwaiter&) = delete;
  // A coroutine destroyed while it waits is not resumed.
  ~EndingAwaiter() {
    if (!ending_->done) ending_->abandoned = true;
  }
  bool await_ready() const noexcept { return false; }
  // The lanes may already be done: their result is resumed from the main-thread queue, never from here.
  void await_suspend(std::coroutine_handle<> h) noexcept { ending_->waiting = h; }
  Outcome await_resume() {
    if (ending_->error) std::rethrow_exception(ending_->error);
    return std::move(ending_->outcome);
  }

 private:
  std::shared_ptr<Ending> ending_;
};

HashingFileWriter::HashingFileWriter(std::string path, bool withSha256, std::uint64_t offset,
                                     const std::string& md5State, const std::string& sha256State)
    : path_(std::move(path)), shared_(std::make_shared<Shared>()), size_(offset) {
  if (withSha256) shared_->sha256.emplace(ResumableDigest::Algorithm::SHA256);
  if (offset > 0) {
    // States that do not restore leave nothing to resume from: start over.
    const bool restored =
        shared_->md5.RestoreState(md5State) && (!withSha256 || shared_->sha256->RestoreState(sha256State));
    if (!restored) {
      offset = 0;
      size_ = 0;
      shared_->md5.Reset();
      if (shared_->sha256) shared_->sha256->Reset();
    }
  }
  // The lanes do not run yet: nothing else reads these fields before the first job.
  shared_->path = path_;
  shared_->offset = offset;
}

HashingFileWriter::~HashingFileWriter() {
  if (!finished_) write_lane_.Post([shared = shared_] { shared->Close(); });
}

void HashingFileWriter::Append(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (!chunk_) {
      chunk_ = std::make_shared<std::vector<std::uint8_t>>();
      // A chunk of 256 KiB for a body of 35 KiB would be mapped, touched and
      // unmapped again for every file.
      const std::uint64_t wanted = expected_ > 0 ? std::max<std::uint64_t>(expected_, bytes.size()) : kChunkBytes;
      chunk_->reserve(static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, wanted)));
    }
    const std::size_t room = kChunkBytes - chunk_->size();
    const std::size_t take = std::min(room, bytes.size());
    chunk_->insert(chunk_->end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes = bytes.subspan(take);
    size_ += take;
    expected_ -= std::min<std::uint64_t>(expected_, take);
    if (chunk_->size() == kChunkBytes) PostChunk();
  }
}

void HashingFileWriter::PostChunk() {
  if (!chunk_ || chunk_->empty()) return;
  std::shared_ptr<const std::vector<std::uint8_t>> chunk = std::move(chunk_);
  chunk_.reset();
  digestsPosted_ = true;
  const bool sha = shared_->sha256.has_value();
  shared_->buffered += (sha ? 3 : 2) * chunk->size();
  write_lane_.Post([shared = shared_, chunk] {
    shared->Write(*chunk);
    shared->buffered -= chunk->size();
  });
  md5_lane_.Post([shared = shared_, chunk] {
    shared->md5.Update(chunk->data(), chunk->size());
    shared->buffered -= chunk->size();
  });
  if (sha) {
    sha256_lane_.Post([shared = shared_, chunk] {
      shared->sha256->Update(chunk->data(), chunk->size());
      shared->buffered -= chunk->size();
    });
  }
}

void HashingFileWriter::Restart() {
  chunk_.reset();
  size_ = 0;
  digestsPosted_ = true;
  write_lane_.Post([shared = shared_] {
    shared->Close();
    shared->offset = 0;
    shared->written = 0;
    shared->writtenBack = 0;
    shared->opened = false;
  });
  md5_lane_.Post([shared = shared_] { shared->md5.Reset(); });
  if (shared_->sha256) sha256_lane_.Post([shared = shared_] { shared->sha256->Reset(); });
}

bool HashingFileWriter::backedUp() const { return shared_->buffered.load() >= kMaxBufferedBytes; }

bool HashingFileWriter::failed() const { return shared_->failed.load(); }

void HashingFileWriter::Shared::CloseForGood(bool sync, Outcome& outcome) {
  // An empty body still leaves its (empty) file.
  EnsureOpen();
  orv::FileOps& ops = orv::CurrentFileOps();
  if (sync && fd >= 0 && !failed && ops.Fsync(fd) != 0) Fail(std::strerror(errno));
  if (fd >= 0 && ops.Close(fd) != 0 && !failed) Fail(std::strerror(errno));
  fd = -1;
  outcome.error = error;
}

void HashingFileWriter::Shared::EndDigest(ResumableDigest& digest, bool saveState, std::string& value,
                                          std::string& state) {
  if (saveState) {
    state = digest.SaveState();
  } else {
    value = digest.FinalHex();
  }
}

engine::Task<HashingFileWriter::Outcome> HashingFileWriter::Finish(bool saveStates, Conclusion conclude) {
  finished_ = true;
  auto ending = std::make_shared<Ending>();
  ending->conclude = std::move(conclude);
  ending->outcome.size = size_;
  const bool sha = shared_->sha256.has_value();
  if (!digestsPosted_) {
    // The whole body is still here (most files are smaller than a chunk): one
    // job opens, writes, hashes and ends it; three lanes would cost three
    // wake-ups of the pool for less work than one of them takes.
    ending->left = 1;
    auto chunk = std::move(chunk_);
    write_lane_.Post([shared = shared_, ending, chunk, sync = sync_, saveStates] {
      Outcome& o = ending->outcome;
      if (chunk) {
        shared->Write(*chunk);
        shared->md5.Update(chunk->data(), chunk->size());
        if (shared->sha256) shared->sha256->Update(chunk->data(), chunk->size());
      }
      shared->CloseForGood(sync, o);
      Shared::EndDigest(shared->md5, saveStates, o.md5, o.md5State);
      if (shared->sha256) Shared::EndDigest(*shared->sha256, saveStates, o.sha256, o.sha256State);
      Ending::Arrive(ending);
    });
  } else {
    PostChunk();
    ending->left = sha ? 3 : 2;
    write_lane_.Post([shared = shared_, ending, sync = sync_] {
      shared->CloseForGood(sync, ending->outcome);
      Ending::Arrive(ending);
    });
    md5_lane_.Post([shared = shared_, ending, saveStates] {
      Shared::EndDigest(shared->md5, saveStates, ending->outcome.md5, ending->outcome.md5State);
      Ending::Arrive(ending);
    });
    if (sha) {
      sha256_lane_.Post([shared = shared_, ending, saveStates] {
        Shared::EndDigest(*shared->sha256, saveStates, ending->outcome.sha256, ending->outcome.sha256State);
        Ending::Arrive(ending);
      });
    }
  }
  EndingAwaiter ended(ending);
  co_return co_await ended;
}
