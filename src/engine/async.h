#pragma once
// Async operations: lazy C++20 coroutines that run on the main thread, wait
// without holding up a frame, and hand heavy work to the worker pool.
//
//   engine::Task<int> Answer(std::stop_token token) {
//     co_await engine::Delay(0.5f, token);                      // scaled frame time
//     int n = co_await engine::OnWorker([] { return 6 * 7; });  // a pool thread, then back
//     co_return n;
//   }
//   engine::Task<int> task = Answer(source.get_token());
//   task.Start();              // runs up to its first wait, inside this call
//   ...frames run...
//   if (task.IsDone()) use(task.Result());
//
// A task does nothing until it is started or awaited. The Task object owns
// its coroutine: destroying a task that waits for a frame, a request or a
// worker's result abandons it (a request is aborted, a worker's result is
// dropped). Detach hands a task to the engine, which frees it when it ends or
// when the engine is reset; an exception that ends a detached task is written
// to the error log.
//
// Waits that take a std::stop_token look at it once per frame. Delay then ends
// early, without error; the other waits end with OperationCanceledError.
//
// GCC 12 destroys a lambda (or a braced aggregate) that is made inside a
// co_await operand twice: name it first, `auto work = [x] {...};
// co_await engine::OnWorker(std::move(work));`.
//
// Threads: frame waits resume in the frame's async pass (after Update, before
// the step-sequence pass); worker results resume when the main-thread queue
// is drained. SwitchToWorkerPool moves the coroutine itself onto a pool
// thread until SwitchToMainThread: a task must not be destroyed while it runs
// there. OnWorker, which runs only a function there, has no such rule.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "engine/main_thread_queue.h"
#include "engine/serial_work.h"
#include "engine/worker_pool.h"

namespace engine {

class OperationCanceledError : public std::runtime_error {
 public:
  OperationCanceledError() : std::runtime_error("The operation was canceled.") {}
};

template <class T = void>
class Task;

namespace detail {

// A wait checked once per frame, on the main thread, until Poll says it is over.
class FrameWaiter {
 public:
  FrameWaiter() = default;
  FrameWaiter(const FrameWaiter&) = delete;
  FrameWaiter& operator=(const FrameWaiter&) = delete;
  virtual ~FrameWaiter() { Disarm(); }

  // True: the wait is over and the coroutine resumes.
  virtual bool Poll() = 0;

  void Arm(std::coroutine_handle<> handle);
  void Disarm();
  std::coroutine_handle<> handle() const { return handle_; }

 private:
  std::coroutine_handle<> handle_;
  bool armed_ = false;
};

// Called by the player once per frame: polls every armed waiter.
void RunAsyncPass();
// Number of waits armed (tests, diagnostics).
std::size_t ArmedWaiterCount();

void RegisterDetached(std::coroutine_handle<> handle, std::uint64_t* id);
void ReleaseDetached(std::uint64_t id, std::exception_ptr error);
// Frees every detached task (engine reset).
void DestroyDetachedTasks();
std::size_t DetachedTaskCount();

struct TaskPromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr error;
  std::uint64_t detached_id = 0;  // non-zero: the engine owns the frame
  bool started = false;

  std::suspend_always initial_suspend() noexcept { return {}; }
  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept {
      TaskPromiseBase& p = self.promise();
      if (p.continuation) return p.continuation;
      // Destroys this frame: allowed, the coroutine is suspended at its end.
      if (p.detached_id != 0) ReleaseDetached(p.detached_id, p.error);
      return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <class T>
struct TaskPromise : TaskPromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
  T Take() {
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void Take() {
    if (error) std::rethrow_exception(error);
  }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  bool IsStarted() const { return handle_ && handle_.promise().started; }
  bool IsDone() const { return handle_ && handle_.done(); }
  // Done and ended by an exception (a cancellation too).
  bool IsFaulted() const { return IsDone() && handle_.promise().error != nullptr; }
  std::exception_ptr Error() const { return handle_ ? handle_.promise().error : nullptr; }

  // Runs the task up to its first wait. Does nothing when it already started.
  void Start() {
    if (!handle_ || handle_.promise().started) return;
    handle_.promise().started = true;
    handle_.resume();
  }

  // The result of a task that is done; rethrows the exception that ended it.
  T Result() { return handle_.promise().Take(); }

  class Awaiter {
   public:
    explicit Awaiter(Handle h) : h_(h) {}
    bool await_ready() const noexcept { return !h_ || h_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
      auto& p = h_.promise();
      p.continuation = parent;
      if (p.started) return std::noop_coroutine();  // already running: it resumes the parent when it ends
      p.started = true;
      return h_;
    }
    T await_resume() { return h_.promise().Take(); }

   private:
    Handle h_;
  };
  Awaiter operator co_await() && noexcept { return Awaiter(handle_); }
  Awaiter operator co_await() & noexcept { return Awaiter(handle_); }

  // Hands the coroutine over; this object is then empty.
  Handle Release() noexcept { return std::exchange(handle_, {}); }

 private:
  friend struct detail::TaskPromise<T>;
  explicit Task(Handle h) : handle_(h) {}
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
  return Task<T>(Task<T>::Handle::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept {
  return Task<void>(Task<void>::Handle::from_promise(*this));
}
}  // namespace detail

// Starts the task (unless it already runs) and lets the engine own it.
template <class T>
void Detach(Task<T> task) {
  if (!task.valid() || task.IsDone()) return;
  auto handle = task.Release();
  auto& promise = handle.promise();
  detail::RegisterDetached(handle, &promise.detached_id);
  if (!promise.started) {
    promise.started = true;
    handle.resume();  // may end (and free the frame) before it returns
  }
}

// Waits at least one frame and until `seconds` of scaled game time have
// passed, or until the token fires. True when the time passed, false when the
// wait was cancelled.
class Delay final : public detail::FrameWaiter {
 public:
  explicit Delay(float seconds, std::stop_token token = {});
  bool await_ready() const noexcept { return token_.stop_requested(); }
  void await_suspend(std::coroutine_handle<> h) { Arm(h); }
  bool await_resume() const noexcept { return elapsed_; }
  bool Poll() override;

 private:
  double until_;
  int frame_;
  std::stop_token token_;
  bool elapsed_ = false;
};

// Waits for the next frame's async pass.
class NextFrameAsync final : public detail::FrameWaiter {
 public:
  NextFrameAsync();
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) { Arm(h); }
  void await_resume() const noexcept {}
  bool Poll() override;

 private:
  int frame_;
};

// Checks `condition` once per frame, from the next frame on, and goes on once
// it holds or the token fires (then OperationCanceledError).
class WaitUntilAsync final : public detail::FrameWaiter {
 public:
  explicit WaitUntilAsync(std::function<bool()> condition, std::stop_token token = {});
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) { Arm(h); }
  void await_resume() const {
    if (cancelled_) throw OperationCanceledError();
  }
  bool Poll() override;

 private:
  std::function<bool()> condition_;
  std::stop_token token_;
  int frame_;
  bool cancelled_ = false;
};

// Runs fn (or fn(std::stop_token)) on the worker pool, or on a lane of it,
// and goes on, on the main thread, with its result; an exception of fn is
// rethrown in the coroutine. A coroutine destroyed meanwhile asks the work to
// stop (through its token) and drops its result.
template <class Fn>
class OnWorker {
 public:
  using Return = detail::WorkReturn<Fn>;

  explicit OnWorker(Fn fn, WorkerPool* pool = nullptr) : fn_(std::make_shared<Fn>(std::move(fn))), pool_(pool) {}
  OnWorker(Fn fn, SerialWork& lane) : fn_(std::make_shared<Fn>(std::move(fn))), lane_(&lane) {}
  OnWorker(OnWorker&&) noexcept = default;
  ~OnWorker() {
    if (state_ && !state_->done) {
      state_->abandoned = true;
      state_->stop.request_stop();
    }
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    state_ = std::make_shared<State>();
    state_->waiting = h;
    auto job = [state = state_, fn = fn_] {
      try {
        if constexpr (std::is_void_v<Return>) {
          detail::InvokeWork(*fn, state->stop.get_token());
        } else {
          state->value.emplace(detail::InvokeWork(*fn, state->stop.get_token()));
        }
      } catch (...) {
        state->error = std::current_exception();
      }
      MainThreadQueue::Post([state] {
        state->done = true;
        if (!state->abandoned) state->waiting.resume();
      });
    };
    if (lane_) {
      lane_->Post(std::move(job));
    } else {
      (pool_ ? *pool_ : WorkerPool::Default()).Post(std::move(job));
    }
  }
  Return await_resume() {
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<Return>) return std::move(*state_->value);
  }

 private:
  struct State {
    std::coroutine_handle<> waiting;
    std::optional<detail::WorkValue<Return>> value;
    std::exception_ptr error;
    std::stop_source stop;
    bool done = false;       // main thread only
    bool abandoned = false;  // main thread only
  };
  std::shared_ptr<Fn> fn_;
  WorkerPool* pool_ = nullptr;
  SerialWork* lane_ = nullptr;
  std::shared_ptr<State> state_;
};

// Continues the coroutine on a pool thread.
struct SwitchToWorkerPool {
  WorkerPool* pool = nullptr;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() const noexcept {}
};

// Continues the coroutine on the main thread (when the main-thread queue is
// next drained); at once when it already runs there.
struct SwitchToMainThread {
  bool await_ready() const noexcept;
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() const noexcept {}
};

}  // namespace engine
