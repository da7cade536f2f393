#pragma once
// The result of an asynchronous call of the push service: it ends once,
// cancelled, failed or completed (with a value for PushTask<T>), on any
// thread. Continuations run on the main thread, through the main-thread
// queue, in a frame after the task ended; one added to an ended task is
// queued at once.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/main_thread_queue.h"

namespace orv::push {

enum class TaskOutcome { Running, Canceled, Faulted, Completed };

template <class T>
class PushTask {
  using Value = std::conditional_t<std::is_void_v<T>, bool, T>;

 public:
  using Continuation = std::function<void(const PushTask&)>;

  PushTask() : state_(std::make_shared<State>()) {}

  bool IsCompleted() const { return Outcome() == TaskOutcome::Completed; }
  bool IsCanceled() const { return Outcome() == TaskOutcome::Canceled; }
  bool IsFaulted() const { return Outcome() == TaskOutcome::Faulted; }
  bool IsDone() const { return Outcome() != TaskOutcome::Running; }
  // The value of a completed task.
  template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
  std::optional<U> Result() const {
    std::lock_guard lock(state_->mutex);
    return state_->value;
  }
  std::string Error() const {
    std::lock_guard lock(state_->mutex);
    return state_->error;
  }

  void ContinueWithOnMainThread(Continuation continuation) {
    if (!continuation) return;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->outcome == TaskOutcome::Running) {
        state_->continuations.push_back(std::move(continuation));
        return;
      }
    }
    Queue(std::move(continuation));
  }

  // Ends the task; later calls do nothing.
  template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
  void SetResult(U value) {
    End(TaskOutcome::Completed, std::move(value), {});
  }
  template <class U = T, class = std::enable_if_t<std::is_void_v<U>>>
  void SetResult() {
    End(TaskOutcome::Completed, true, {});
  }
  void SetCanceled() { End(TaskOutcome::Canceled, std::nullopt, {}); }
  void SetFaulted(std::string error) { End(TaskOutcome::Faulted, std::nullopt, std::move(error)); }

 private:
  struct State {
    std::mutex mutex;
    TaskOutcome outcome = TaskOutcome::Running;
    std::optional<Value> value;
    std::string error;
    std::vector<Continuation> continuations;
  };

  TaskOutcome Outcome() const {
    std::lock_guard lock(state_->mutex);
    return state_->outcome;
  }

  void End(TaskOutcome outcome, std::optional<Value> value, std::string error) {
    std::vector<Continuation> waiting;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->outcome != TaskOutcome::Running) return;
      state_->outcome = outcome;
      state_->value = std::move(value);
      state_->error = std::move(error);
      waiting.swap(state_->continuations);
    }
    for (auto& continuation : waiting) Queue(std::move(continuation));
  }

  void Queue(Continuation continuation) const {
    engine::MainThreadQueue::Post([task = *this, continuation = std::move(continuation)] { continuation(task); });
  }

  std::shared_ptr<State> state_;
};

}  // namespace orv::push
