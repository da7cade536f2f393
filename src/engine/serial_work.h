#pragma once
// A lane of work on the worker pool: jobs posted to one lane run one after
// another, in posting order, each on some pool thread; different lanes run
// side by side. The stream of one file (write, hash) goes through a lane so
// its pieces stay in order without a thread of its own.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/worker_pool.h"

namespace engine {

class SerialWork {
 public:
  explicit SerialWork(WorkerPool* pool = nullptr);

  // Safe from any thread. Jobs still queued when the lane goes run anyway.
  void Post(std::function<void()> job);
  // Jobs posted and not yet ended.
  std::size_t PendingCount() const;

 private:
  struct State {
    WorkerPool* pool = nullptr;
    mutable std::mutex mutex;
    std::deque<std::function<void()>> jobs;
    bool draining = false;
    std::size_t pending = 0;
  };
  static void Drain(const std::shared_ptr<State>& state);
  std::shared_ptr<State> state_;
};

}  // namespace engine
