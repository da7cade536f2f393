#pragma once
// Pieces of the download suites: a fresh engine with a fault-injecting
// server, a way to run a task to its end, and file operations that fill the
// disk.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

#include "base/FileOps.h"
#include "engine/async.h"
#include "engine/player.h"
#include "fault_http_server.h"
#include "frame_loop.h"
#include "test_support.h"

namespace orv::test {

class DownloadTest : public FreshEngineTest {
 protected:
  // Starts the task and runs frames until it ends; its result.
  template <class T>
  T Await(engine::Task<T> task) {
    task.Start();
    if (!RunFramesUntil(player, [&] { return task.IsDone(); })) throw std::runtime_error("the task did not end");
    if constexpr (std::is_void_v<T>) {
      task.Result();
    } else {
      return task.Result();
    }
  }

  engine::Player player;
  FaultHttpServer server;
  TempDir dir{"orv-download"};
};

// A body of the given size whose bytes depend on seed.
inline std::string Body(std::size_t size, unsigned seed = 1) {
  std::string s(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// Fails every write to files whose name ends in `suffix` once `limit` bytes
// went to them, as a full disk does.
class FullDiskFileOps : public orv::FileOps {
 public:
  FullDiskFileOps(std::string suffix, std::size_t limit) : suffix_(std::move(suffix)), limit_(limit) {}
  int Open(const char* path, int flags, mode_t mode) override {
    const int fd = orv::FileOps::Open(path, flags, mode);
    const std::string p(path);
    std::lock_guard lock(mutex_);
    if (fd >= 0 && p.size() >= suffix_.size() && p.compare(p.size() - suffix_.size(), suffix_.size(), suffix_) == 0) {
      watched_.insert(fd);
    }
    return fd;
  }
  ssize_t Write(int fd, const void* buf, size_t count) override {
    {
      std::lock_guard lock(mutex_);
      if (watched_.count(fd)) {
        if (written_ + count > limit_) {
          errno = ENOSPC;
          return -1;
        }
        written_ += count;
      }
    }
    return orv::FileOps::Write(fd, buf, count);
  }
  int Close(int fd) override {
    {
      std::lock_guard lock(mutex_);
      watched_.erase(fd);
    }
    return orv::FileOps::Close(fd);
  }

 private:
  std::string suffix_;
  std::size_t limit_;
  std::mutex mutex_;
  std::set<int> watched_;
  std::size_t written_ = 0;
};

}  // namespace orv::test
