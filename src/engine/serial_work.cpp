/*
 * Keeps a lane's jobs in order by having at most one Drain per lane on the pool. Post queues a job
 * and starts a Drain if none is active; Drain runs jobs outside the lock until the queue is empty.
 * The Drain shares ownership of the state, so the queue outlives the SerialWork.
 */
#include "engine/serial_work.h"

#include <fmt/format.h>

#include "engine/log.h"

namespace engine {

SerialWork::SerialWork(WorkerPool* pool) : state_(std::make_shared<State>()) {
  state_->pool = pool ? pool : &WorkerPool::Default();
}

void SerialWork::Post(std::function<void()> job) {
  bool start = false;
  {
    std::lock_guard lock(state_->mutex);
    state_->jobs.push_back(std::move(job));
    ++state_->pending;
    start = !std::exchange(state_->draining, true);
  }
  if (start) state_->pool->Post([state = state_] { Drain(state); });
}

std::size_t SerialWork::PendingCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->pending;
}

void SerialWork::Drain(const std::shared_ptr<State>& state) {
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(state->mutex);
      if (state->jobs.empty()) {
        // Cleared under the same lock as the empty check: a concurrent Post either gets its job in
        // before the check or sees false and starts a new Drain.
        state->draining = false;
        return;
      }
      job = std::move(state->jobs.front());
      state->jobs.pop_front();
    }
    try {
      job();
    } catch (const std::exception& e) {
      Log::Error(fmt::format("SerialWork job error[{}]", e.what()));
    } catch (...) {
      Log::Error("SerialWork job error[unknown exception]");
    }
    std::lock_guard lock(state->mutex);
    --state->pending;
  }
}

}  // namespace engine
