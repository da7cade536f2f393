#pragma once
// Threads for work that must not hold up frames (hashing, file writes, zip
// extraction). A work runs on a pool thread; its result comes back to the
// main thread through the MainThreadQueue, so `done` always runs on the main
// thread, in a later frame, exactly once per Run.
//
// Cancellation: RequestStop on the returned handle (or on the whole pool)
// asks the work to stop through its std::stop_token. Work not yet begun is
// then skipped; either way `done` still runs, with `cancelled` set, so the
// caller can clean up in one place.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/exception_text.h"
#include "engine/main_thread_queue.h"
#include "engine/sequence.h"

namespace engine {

struct WorkVoid {};

template <class T>
struct WorkResult {
  std::optional<T> value;    // set when the work returned
  std::exception_ptr error;  // set when the work threw
  bool cancelled = false;    // a stop was requested before the work ended

  bool ok() const { return value.has_value() && !error; }
  // The exception's message, empty when there is none.
  std::string ErrorMessage() const { return ExceptionText(error); }
};

class WorkHandle {
 public:
  WorkHandle() = default;
  explicit WorkHandle(std::stop_source source) : source_(std::move(source)) {}
  void RequestStop() {
    if (source_.stop_possible()) source_.request_stop();
  }
  bool stopRequested() const { return source_.stop_requested(); }

 private:
  std::stop_source source_{std::nostopstate};
};

namespace detail {

template <class Work>
auto InvokeWork(Work& work, std::stop_token token) {
  if constexpr (std::is_invocable_v<Work&, std::stop_token>) {
    return work(std::move(token));
  } else {
    return work();
  }
}

template <class Work>
using WorkReturn = decltype(InvokeWork(std::declval<Work&>(), std::stop_token{}));

template <class R>
using WorkValue = std::conditional_t<std::is_void_v<R>, WorkVoid, R>;

// A move-only job, so works and callbacks may hold move-only values.
class Job {
 public:
  virtual ~Job() = default;
  virtual void Run() = 0;
};

}  // namespace detail

class WorkerPool {
 public:
  // 0 threads: half the cores, at least two.
  explicit WorkerPool(std::size_t threads = 0);
  // Asks every work to stop and waits for the running ones.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // work() or work(std::stop_token) → R, then done(WorkResult<R>) on the main
  // thread (WorkResult<WorkVoid> for works that return nothing).
  template <class Work, class Done>
  WorkHandle Run(Work work, Done done) {
    using R = detail::WorkReturn<Work>;
    using V = detail::WorkValue<R>;
    std::stop_source source;
    struct RunJob final : detail::Job {
      RunJob(Work w, Done d, std::stop_source s, std::stop_token pool_stop)
          : work(std::move(w)), done(std::move(d)), source(std::move(s)), pool_stop(std::move(pool_stop)) {}
      void Run() override {
        std::stop_callback forward(pool_stop, [this] { source.request_stop(); });
        auto result = std::make_shared<WorkResult<V>>();
        if (!source.stop_requested()) {
          try {
            if constexpr (std::is_void_v<R>) {
              detail::InvokeWork(work, source.get_token());
              result->value.emplace();
            } else {
              result->value.emplace(detail::InvokeWork(work, source.get_token()));
            }
          } catch (...) {
            result->error = std::current_exception();
          }
        }
        result->cancelled = source.stop_requested();
        auto callback = std::make_shared<Done>(std::move(done));
        MainThreadQueue::Post([callback, result] { (*callback)(std::move(*result)); });
      }
      Work work;
      Done done;
      std::stop_source source;
      std::stop_token pool_stop;
    };
    Submit(std::make_unique<RunJob>(std::move(work), std::move(done), source, PoolToken()));
    return WorkHandle(source);
  }

  // Waits from inside a step sequence: `auto r = co_await pool.Await(work);`
  // The sequence goes on in the frame after the result reached the main
  // thread. A sequence stopped meanwhile asks the work to stop.
  template <class Work>
  auto Await(Work work);

  // Runs job on a pool thread; nothing comes back to the main thread.
  void Post(std::function<void()> job);

  // Asks every work started so far to stop.
  void RequestStopAll();
  // Blocks until every work started so far has ended and posted its result.
  void WaitIdle();
  std::size_t threadCount() const { return thread_count_; }

  // The pool engine services share; made on first use.
  static WorkerPool& Default();
  // Used by the engine reset; does nothing when the shared pool was never made.
  static void WaitDefaultPoolIdle();

 private:
  struct Impl;
  void Submit(std::unique_ptr<detail::Job> job);
  std::stop_token PoolToken();

  std::unique_ptr<Impl> impl_;
  std::stop_source stop_;
  std::size_t thread_count_ = 0;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t outstanding_ = 0;
};

template <class V>
class WorkAwaiter {
 public:
  struct State {
    std::optional<WorkResult<V>> result;
  };
  WorkAwaiter(std::shared_ptr<State> state, WorkHandle handle) : state_(std::move(state)), handle_(std::move(handle)) {}
  WorkAwaiter(WorkAwaiter&&) noexcept = default;
  WorkAwaiter(const WorkAwaiter&) = delete;
  ~WorkAwaiter() {
    if (state_ && !state_->result) handle_.RequestStop();
  }
  bool await_ready() const noexcept { return state_->result.has_value(); }
  void await_suspend(Sequence::Handle self) noexcept {
    detail::WaitUntilReady(self, [state = state_] { return state->result.has_value(); });
  }
  WorkResult<V> await_resume() { return std::move(*state_->result); }

 private:
  std::shared_ptr<State> state_;
  WorkHandle handle_;
};

template <class Work>
auto WorkerPool::Await(Work work) {
  using V = detail::WorkValue<detail::WorkReturn<Work>>;
  auto state = std::make_shared<typename WorkAwaiter<V>::State>();
  auto handle = Run(std::move(work), [state](WorkResult<V> r) { state->result.emplace(std::move(r)); });
  return WorkAwaiter<V>(state, std::move(handle));
}

}  // namespace engine
