#include "engine/worker_pool.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <thread>

#include "engine/log.h"

namespace engine {

struct WorkerPool::Impl {
  explicit Impl(std::size_t threads) : pool(threads) {}
  asio::thread_pool pool;
};

namespace {

std::size_t DefaultThreadCount() {
  std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::max<std::size_t>(2, cores / 2);
}

std::atomic<WorkerPool*> g_default_pool{nullptr};

}  // namespace

WorkerPool::WorkerPool(std::size_t threads) : thread_count_(threads == 0 ? DefaultThreadCount() : threads) {
  impl_ = std::make_unique<Impl>(thread_count_);
}

WorkerPool::~WorkerPool() {
  RequestStopAll();
  impl_->pool.join();
}

void WorkerPool::Submit(std::unique_ptr<detail::Job> job) {
  {
    std::lock_guard lock(mutex_);
    ++outstanding_;
  }
  asio::post(impl_->pool, [this, job = std::move(job)]() mutable {
    try {
      job->Run();
    } catch (...) {
      // Run catches the work's own exceptions; only a failing post can land here.
      Log::Error("WorkerPool job error[could not hand the result to the main thread]");
    }
    job.reset();
    std::lock_guard lock(mutex_);
    if (--outstanding_ == 0) idle_.notify_all();
  });
}

void WorkerPool::Post(std::function<void()> job) {
  struct PostJob final : detail::Job {
    explicit PostJob(std::function<void()> f) : fn(std::move(f)) {}
    void Run() override {
      try {
        fn();
      } catch (const std::exception& e) {
        Log::Error(std::string("WorkerPool job error[") + e.what() + "]");
      }
    }
    std::function<void()> fn;
  };
  Submit(std::make_unique<PostJob>(std::move(job)));
}

std::stop_token WorkerPool::PoolToken() {
  std::lock_guard lock(mutex_);
  return stop_.get_token();
}

void WorkerPool::RequestStopAll() {
  std::lock_guard lock(mutex_);
  stop_.request_stop();
  // Works started later get a fresh source, so a stop reaches only those started before it.
  stop_ = std::stop_source();
}

void WorkerPool::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return outstanding_ == 0; });
}

WorkerPool& WorkerPool::Default() {
  // The queue and the log outlive the pool: they are made before it, so they
  // are destroyed after it at exit.
  MainThreadQueue::PendingCount();
  Log::FlushAll();
  static WorkerPool pool;
  g_default_pool = &pool;
  return pool;
}

void WorkerPool::WaitDefaultPoolIdle() {
  if (WorkerPool* pool = g_default_pool.load()) pool->WaitIdle();
}

}  // namespace engine
