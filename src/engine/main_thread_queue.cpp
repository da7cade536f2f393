#include "engine/main_thread_queue.h"

#include <fmt/format.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/debug_check.h"
#include "engine/log.h"

namespace engine {
namespace {

struct Queue {
  std::mutex mutex;
  std::vector<std::function<void()>> work;
};

Queue& queue() {
  static Queue q;
  return q;
}

// Set during static initialisation, which runs on the process's main thread;
// a function-local static would take whichever thread asked first.
std::atomic<std::thread::id> g_main_thread{std::this_thread::get_id()};
std::atomic<void (*)()> g_post_listener{nullptr};

}  // namespace

void MainThreadQueue::Post(std::function<void()> work) {
  if (!work) return;
  auto& q = queue();
  {
    std::lock_guard lock(q.mutex);
    q.work.push_back(std::move(work));
  }
  if (auto listener = g_post_listener.load(std::memory_order_acquire)) listener();
}

void MainThreadQueue::SetPostListener(void (*listener)()) {
  g_post_listener.store(listener, std::memory_order_release);
}

std::size_t MainThreadQueue::Drain() {
  // The work touches the engine and the scripts, which only the main thread may.
  if (!ORV_CHECKED(IsMainThread(), "the main-thread queue drains on the main thread")) {
    Log::Error("MainThreadQueue.Drain error[called off the main thread; the work waits for the main thread]");
    return 0;
  }
  auto& q = queue();
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(q.mutex);
    batch.swap(q.work);
  }
  for (auto& job : batch) {
    try {
      job();
    } catch (const std::exception& e) {
      Log::Error(fmt::format("{} (main-thread work)", e.what()));
    } catch (...) {
      Log::Error("unknown exception (main-thread work)");
    }
  }
  return batch.size();
}

std::size_t MainThreadQueue::PendingCount() {
  auto& q = queue();
  std::lock_guard lock(q.mutex);
  return q.work.size();
}

void MainThreadQueue::Clear() {
  std::vector<std::function<void()>> dropped;
  auto& q = queue();
  {
    std::lock_guard lock(q.mutex);
    dropped.swap(q.work);
  }
  // Destroyed outside the lock: a job's captures may post from their destructors.
}

bool MainThreadQueue::IsMainThread() { return g_main_thread.load() == std::this_thread::get_id(); }

void MainThreadQueue::SetMainThreadToCurrent() { g_main_thread = std::this_thread::get_id(); }

}  // namespace engine
