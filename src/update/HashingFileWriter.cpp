#include "update/HashingFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "base/FileOps.h"
#include "update/ResumableDigest.h"

struct HashingFileWriter::Shared {
  // Write lane only.
  int fd = -1;
  std::string error;
  // Hash lane only.
  ResumableDigest md5{ResumableDigest::Algorithm::MD5};
  std::optional<ResumableDigest> sha256;
  // Any thread.
  std::atomic<bool> failed{false};
  std::atomic<std::size_t> buffered{0};

  void Fail(std::string text) {
    if (error.empty()) error = std::move(text);
    failed = true;
  }
  void Open(const std::string& path, std::uint64_t offset) {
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
  write_lane_.Post([shared = shared_, path = path_, offset] { shared->Open(path, offset); });
}

HashingFileWriter::~HashingFileWriter() {
  if (!finished_) write_lane_.Post([shared = shared_] { shared->Close(); });
}

void HashingFileWriter::Append(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (!chunk_) {
      chunk_ = std::make_shared<std::vector<std::uint8_t>>();
      chunk_->reserve(kChunkBytes);
    }
    const std::size_t room = kChunkBytes - chunk_->size();
    const std::size_t take = std::min(room, bytes.size());
    chunk_->insert(chunk_->end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes = bytes.subspan(take);
    size_ += take;
    if (chunk_->size() == kChunkBytes) PostChunk();
  }
}

void HashingFileWriter::PostChunk() {
  if (!chunk_ || chunk_->empty()) return;
  std::shared_ptr<const std::vector<std::uint8_t>> chunk = std::move(chunk_);
  chunk_.reset();
  shared_->buffered += 2 * chunk->size();
  write_lane_.Post([shared = shared_, chunk] {
    if (shared->fd >= 0 && !shared->failed) {
      orv::FileOps& ops = orv::CurrentFileOps();
      std::size_t done = 0;
      while (done < chunk->size()) {
        const ssize_t n = ops.Write(shared->fd, chunk->data() + done, chunk->size() - done);
        if (n < 0) {
          if (errno == EINTR) continue;
          shared->Fail(std::strerror(errno));
          break;
        }
        done += static_cast<std::size_t>(n);
      }
    }
    shared->buffered -= chunk->size();
  });
  hash_lane_.Post([shared = shared_, chunk] {
    shared->md5.Update(chunk->data(), chunk->size());
    if (shared->sha256) shared->sha256->Update(chunk->data(), chunk->size());
    shared->buffered -= chunk->size();
  });
}

void HashingFileWriter::Restart() {
  chunk_.reset();
  size_ = 0;
  write_lane_.Post([shared = shared_, path = path_] {
    shared->Close();
    if (!shared->failed) shared->Open(path, 0);
  });
  hash_lane_.Post([shared = shared_] {
    shared->md5.Reset();
    if (shared->sha256) shared->sha256->Reset();
  });
}

bool HashingFileWriter::backedUp() const { return shared_->buffered.load() >= kMaxBufferedBytes; }

bool HashingFileWriter::failed() const { return shared_->failed.load(); }

engine::Task<HashingFileWriter::Outcome> HashingFileWriter::Finish(bool saveStates) {
  PostChunk();
  finished_ = true;
  // The lambdas are named first: GCC 12 destroys a lambda made inside a co_await operand twice.
  auto close = [shared = shared_, sync = sync_] {
    orv::FileOps& ops = orv::CurrentFileOps();
    if (sync && shared->fd >= 0 && !shared->failed && ops.Fsync(shared->fd) != 0) shared->Fail(std::strerror(errno));
    if (shared->fd >= 0 && ops.Close(shared->fd) != 0 && !shared->failed) shared->Fail(std::strerror(errno));
    shared->fd = -1;
    return shared->error;
  };
  std::string error = co_await engine::OnWorker(std::move(close), write_lane_);
  auto digests = [shared = shared_, saveStates] {
    Outcome o;
    if (saveStates) {
      o.md5State = shared->md5.SaveState();
      if (shared->sha256) o.sha256State = shared->sha256->SaveState();
    } else {
      o.md5 = shared->md5.FinalHex();
      if (shared->sha256) o.sha256 = shared->sha256->FinalHex();
    }
    return o;
  };
  Outcome outcome = co_await engine::OnWorker(std::move(digests), hash_lane_);
  outcome.error = std::move(error);
  outcome.size = size_;
  co_return outcome;
}
