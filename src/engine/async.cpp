/*
 * Drives suspended coroutines from shared state: a list of armed frame waits and a map of detached
 * tasks. An awaiter arms itself when its coroutine suspends; RunAsyncPass polls it each pass and
 * resumes the coroutine once the wait is over. Detached coroutines stay in the map until they end
 * or the engine is reset. The thread switches bypass the list and resume through the pool or the
 * main-thread queue.
 */
#include "engine/async.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <vector>

#include "engine/log.h"
#include "engine/main_thread_queue.h"
#include "engine/time.h"

namespace engine {
namespace detail {
namespace {

struct AsyncState {
  // Armed waiters in arming order; a disarmed one leaves a null slot until the pass ends.
  std::vector<FrameWaiter*> waiters;
  std::size_t armed = 0;
  int pass_depth = 0;
  std::map<std::uint64_t, std::coroutine_handle<>> detached;
  std::uint64_t last_detached = 0;
};

AsyncState& state() {
  static AsyncState* s = new AsyncState;  // never destroyed: frames freed at exit may still disarm
  return *s;
}

}  // namespace

void FrameWaiter::Arm(std::coroutine_handle<> handle) {
  Disarm();
  handle_ = handle;
  armed_ = true;
  auto& s = state();
  s.waiters.push_back(this);
  ++s.armed;
}

// Also runs from the destructor, so freeing a waiting coroutine leaves no dangling pointer in the
// list. The slot is nulled, not erased, because a pass may be walking the list by index.
void FrameWaiter::Disarm() {
  if (!armed_) return;
  armed_ = false;
  auto& s = state();
  auto it = std::find(s.waiters.begin(), s.waiters.end(), this);
  if (it != s.waiters.end()) *it = nullptr;
  --s.armed;
}

void RunAsyncPass() {
  auto& s = state();
  ++s.pass_depth;
  // Waiters armed during the pass (by coroutines it resumes) wait for the next one.
  const std::size_t count = s.waiters.size();
  for (std::size_t i = 0; i < count && i < s.waiters.size(); ++i) {
    // Read by index each time: a resumed coroutine may arm new waits and make the vector
    // reallocate.
    FrameWaiter* waiter = s.waiters[i];
    if (!waiter) continue;
    bool over = false;
    try {
      over = waiter->Poll();
    } catch (const std::exception& e) {
      Log::Error(fmt::format("{} (async wait)", e.what()));
      over = true;
    }
    if (!over) continue;
    // The waiter usually lives in the coroutine's frame and may be gone once it resumes, so the
    // handle is copied and the wait disarmed first.
    std::coroutine_handle<> handle = waiter->handle();
    waiter->Disarm();
    handle.resume();
  }
  // A nested pass must not compact the list, or the outer pass's index would skip waiters.
  if (--s.pass_depth == 0) std::erase(s.waiters, nullptr);
}

std::size_t ArmedWaiterCount() { return state().armed; }

// Ids start at 1, as 0 marks a promise that is not detached. Detach registers before it resumes,
// since the task may end within that first run.
void RegisterDetached(std::coroutine_handle<> handle, std::uint64_t* id) {
  auto& s = state();
  *id = ++s.last_detached;
  s.detached.emplace(*id, handle);
}

void ReleaseDetached(std::uint64_t id, std::exception_ptr error) {
  auto& s = state();
  auto it = s.detached.find(id);
  if (it == s.detached.end()) return;
  std::coroutine_handle<> handle = it->second;
  // Erased before the frame is destroyed, since destructors in the frame may change this map.
  s.detached.erase(it);
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const OperationCanceledError&) {
      // A cancelled detached task is an ordinary end.
    } catch (const std::exception& e) {
      Log::Error(fmt::format("{} (detached task)", e.what()));
    } catch (...) {
      Log::Error("unknown exception (detached task)");
    }
  }
  handle.destroy();
}

void DestroyDetachedTasks() {
  auto& s = state();
  // Starts from begin() each time because destroying one frame may add or remove other entries.
  while (!s.detached.empty()) {
    auto it = s.detached.begin();
    std::coroutine_handle<> handle = it->second;
    s.detached.erase(it);
    handle.destroy();
  }
}

std::size_t DetachedTaskCount() { return state().detached.size(); }

}  // namespace detail

// The time runs from construction, not from the co_await.
Delay::Delay(float seconds, std::stop_token token)
    : until_(Time::timeAsDouble() + static_cast<double>(seconds)),
      frame_(Time::frameCount()),
      token_(std::move(token)) {}

bool Delay::Poll() {
  // Checked before the clock: if the token fires in the frame the time runs out, the wait counts
  // as cancelled.
  if (token_.stop_requested()) return true;
  // The tolerance keeps 0.5 s at exactly 30 frames of 1/60 s despite rounding in the clock's sum.
  if (Time::frameCount() > frame_ && Time::timeAsDouble() + 1e-9 >= until_) {
    elapsed_ = true;
    return true;
  }
  return false;
}

NextFrameAsync::NextFrameAsync() : frame_(Time::frameCount()) {}

// A wait made during frame 7's update is still polled in that frame's pass; 7 > 7 fails, so it
// resumes in frame 8.
bool NextFrameAsync::Poll() { return Time::frameCount() > frame_; }

WaitUntilAsync::WaitUntilAsync(std::function<bool()> condition, std::stop_token token)
    : condition_(std::move(condition)), token_(std::move(token)), frame_(Time::frameCount()) {}

bool WaitUntilAsync::Poll() {
  if (token_.stop_requested()) {
    cancelled_ = true;
    return true;
  }
  // An empty condition counts as met, which makes this a wait for the next frame.
  return Time::frameCount() > frame_ && (!condition_ || condition_());
}

void SwitchToWorkerPool::await_suspend(std::coroutine_handle<> h) {
  WorkerPool& p = pool ? *pool : WorkerPool::Default();
  // The coroutine may already be running on the other thread before Run returns, so this awaiter
  // is not touched afterwards.
  p.Run([h] { h.resume(); }, [](WorkResult<WorkVoid>) {});
}

bool SwitchToMainThread::await_ready() const noexcept { return MainThreadQueue::IsMainThread(); }

void SwitchToMainThread::await_suspend(std::coroutine_handle<> h) {
  MainThreadQueue::Post([h] { h.resume(); });
}

}  // namespace engine
