#pragma once
// Step sequences: C++20 coroutines run by the engine's scheduler.
//
//   Sequence Blink() {
//     co_await NextFrame{};      // resumes in the next frame, after Update
//     co_await FadeOut();        // starts FadeOut and waits until it has ended
//   }
//   behaviour->StartSequence(Blink());
//
// Starting a sequence runs its first step at once, inside the call that starts
// it. Awaiting another sequence starts it the same way; when it ends without
// ever suspending, the awaiting sequence goes on at once, in the same frame.
// When an awaited sequence ends later, its parent continues right then.
//
// An exception that leaves a step ends that sequence and every sequence
// awaiting it (their later steps never run) and is written to the error log.
// A sequence belongs to the behaviour that started it and stops when that
// behaviour is destroyed or its object deactivated.

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

class Behaviour;
using SequenceId = std::uint64_t;

namespace detail {
struct SequenceTask;
}

class [[nodiscard]] Sequence {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct promise_type {
    detail::SequenceTask* task = nullptr;
    std::coroutine_handle<> continuation;

    Sequence get_return_object() noexcept { return Sequence(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() const noexcept { return false; }
      std::coroutine_handle<> await_suspend(Handle self) noexcept;
      void await_resume() const noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;
  };

  // Awaiting a sequence: starts it and resumes the awaiting one when it ends.
  class Awaiter {
   public:
    explicit Awaiter(Handle child) : child_(child) {}
    bool await_ready() const noexcept { return !child_ || child_.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const noexcept {}

   private:
    Handle child_;
  };

  Sequence() = default;
  Sequence(Sequence&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Sequence& operator=(Sequence&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Sequence(const Sequence&) = delete;
  Sequence& operator=(const Sequence&) = delete;
  ~Sequence() { Reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return !handle_ || handle_.done(); }

  Awaiter operator co_await() && noexcept { return Awaiter(handle_); }
  Awaiter operator co_await() & noexcept { return Awaiter(handle_); }

  // Hands the coroutine over (to the scheduler); this object is then empty.
  Handle Release() noexcept { return std::exchange(handle_, {}); }

 private:
  explicit Sequence(Handle h) : handle_(h) {}
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// Waits until the next frame's sequence pass.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle self) noexcept;
  void await_resume() const noexcept {}
};

// Waits until at least `seconds` of scaled game time have passed (and at least one frame).
struct WaitSeconds {
  float seconds = 0.0f;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle self) noexcept;
  void await_resume() const noexcept {}
};

// Checks `condition` once per frame, from the next frame on, and goes on when it
// holds. A condition that throws fails the sequence like a step that throws.
struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Sequence::Handle self) noexcept;
  void await_resume() const noexcept {}
};

// Starts a sequence owned by `owner` (may be null: it then runs until it ends
// or the engine is reset). Returns its id, 0 when nothing was started.
SequenceId StartSequence(Sequence sequence, Behaviour* owner);
// Stops a running sequence; a stopped sequence's coroutine frames are freed
// after its current step, if one is running.
void StopSequence(SequenceId id);
bool IsSequenceRunning(SequenceId id);
std::size_t RunningSequenceCount();

namespace detail {
// Suspends the sequence until `ready` holds (checked once per frame, from the next frame).
void WaitUntilReady(Sequence::Handle self, std::function<bool()> ready) noexcept;
}  // namespace detail

}  // namespace engine
