/*
 * Runs step sequences as tasks, each holding its outermost coroutine, the leaf to resume next and
 * what that leaf waits for. Start runs the first step at once; an awaiter reached in a step
 * records the wait in the task and suspends, and RunPass later tests the wait and calls Step
 * again. Awaited sequences share their parent's task, so a failure or stop ends the whole chain.
 * Stopping a task whose step is on the stack sets a flag, and Step frees the frames once the
 * coroutine has returned control.
 */
#include "engine/sequence.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/behaviour.h"
#include "engine/detail/runtime.h"
#include "engine/detail/scheduler.h"
#include "engine/exception_text.h"
#include "engine/game_object.h"
#include "engine/log.h"

namespace engine {

std::coroutine_handle<> Sequence::promise_type::FinalAwaiter::await_suspend(Handle self) noexcept {
  auto& promise = self.promise();
  detail::SequenceTask* task = promise.task;
  // A failure or a stop ends the whole chain: the awaiting sequence is not resumed.
  if (!task || task->failed || task->stop) return std::noop_coroutine();
  // Handing control straight to the parent keeps the stack flat however many awaited sequences end
  // in a row. leaf still names the ended child here; the parent's next wait replaces it.
  if (promise.continuation) return promise.continuation;
  // Without a continuation this is the outermost sequence, so its end is the end of the task.
  task->finished = true;
  return std::noop_coroutine();
}

void Sequence::promise_type::unhandled_exception() noexcept {
  // The exception is stored, not rethrown: the coroutine goes on to its final suspend, where the
  // failed flag keeps the parent from resuming.
  if (task && !task->failed) {
    task->failed = true;
    task->error = std::current_exception();
  }
}

std::coroutine_handle<> Sequence::Awaiter::await_suspend(Handle parent) noexcept {
  detail::SequenceTask* task = parent.promise().task;
  // A stop requested earlier in this step takes effect here, before the child has run any code.
  if (!task || task->stop) return std::noop_coroutine();
  auto& child = child_.promise();
  // The child joins the parent's task, so waits and failures inside it reach the scheduler.
  // Returning its handle runs its body within the current step.
  child.task = task;
  child.continuation = parent;
  task->leaf = child_;
  return child_;
}

void NextFrame::await_suspend(Sequence::Handle self) noexcept {
  detail::SequenceTask* task = self.promise().task;
  task->leaf = self;
  task->wait = detail::SequenceTask::Wait::Frame;
  // RunPass skips a task whose wait_frame is not below its frame: a wait begun in frame 10 is
  // passed over in 10 and due in 11.
  task->wait_frame = detail::runtime().time.frame_count;
}

void WaitSeconds::await_suspend(Sequence::Handle self) noexcept {
  detail::SequenceTask* task = self.promise().task;
  const auto& time = detail::runtime().time;
  task->leaf = self;
  task->wait = detail::SequenceTask::Wait::Seconds;
  task->wait_frame = time.frame_count;
  // At time 2.0 a wait of 0.5 is due in the first later pass whose time is at least 2.5. Zero or
  // negative seconds still cost one frame, because of wait_frame.
  task->wait_until = time.time + seconds;
}

void WaitUntil::await_suspend(Sequence::Handle self) noexcept {
  // An empty condition counts as true, since calling an empty std::function would throw.
  detail::WaitUntilReady(
      self, condition ? condition : [] { return true; });
}

namespace detail {

void WaitUntilReady(Sequence::Handle self, std::function<bool()> ready) noexcept {
  SequenceTask* task = self.promise().task;
  task->leaf = self;
  task->wait = SequenceTask::Wait::Condition;
  task->wait_frame = runtime().time.frame_count;
  task->condition = std::move(ready);
}

Scheduler::~Scheduler() { Clear(); }

SequenceId Scheduler::Start(Sequence sequence, Behaviour* owner) {
  if (!sequence.valid() || sequence.done()) return 0;
  auto task = std::make_unique<SequenceTask>();
  task->id = ++last_id_;
  task->owner = owner;
  if (owner) task->owner_ref = owner->weak_from_this();
  // From here the task owns the frame and Finish destroys it.
  task->root = sequence.Release();
  task->leaf = task->root;
  task->root.promise().task = task.get();
  // The task lives on the heap, so this pointer holds even when the step starts other sequences
  // and tasks_ reallocates.
  SequenceTask* raw = task.get();
  tasks_.push_back(std::move(task));
  Step(*raw);
  return raw->id;
}

void Scheduler::Step(SequenceTask& task) {
  // Cleared before resuming, because the awaiter reached in this step writes the next wait;
  // clearing afterwards would lose it.
  task.wait = SequenceTask::Wait::None;
  task.condition = nullptr;
  // While this is set, Stop, StopOwner and Clear only mark the task: destroying a coroutine that
  // is executing is undefined behaviour.
  task.running = true;
  task.leaf.resume();
  task.running = false;
  if (task.failed) ReportFailure(task);
  if (task.failed || task.finished || task.stop) Finish(task);
}

void Scheduler::Finish(SequenceTask& task) {
  // root is emptied before the destroy, so destructors in the frame that stop this same sequence
  // cannot destroy it twice.
  auto root = std::exchange(task.root, {});
  task.leaf = {};
  task.condition = nullptr;
  // Destroying the outermost frame destroys the awaited sequences it holds.
  if (root) root.destroy();
}

void Scheduler::ReportFailure(const SequenceTask& task) {
  std::string message = ExceptionText(task.error);
  std::string where = "step sequence";
  // The weak reference leaves a destroyed owner out of the message instead of reading freed
  // memory.
  if (auto owner = task.owner_ref.lock()) {
    auto* component = dynamic_cast<Component*>(owner.get());
    GameObject* go = component ? component->gameObjectPtr() : nullptr;
    where =
        fmt::format("step sequence of {} on '{}'", owner->GetType().full_name, go ? go->GetName() : owner->GetName());
  }
  ++runtime().unhandled_exceptions;
  Log::Error(fmt::format("{} ({})", message, where));
}

void Scheduler::Stop(SequenceId id) {
  for (auto& task : tasks_) {
    if (task->id != id || !task->alive()) continue;
    if (task->running) {
      task->stop = true;
    } else {
      Finish(*task);
    }
    return;
  }
}

void Scheduler::StopOwner(const Behaviour* owner) {
  if (!owner) return;
  // Index loop: freeing a frame may run code that starts other sequences.
  for (std::size_t i = 0; i < tasks_.size(); ++i) {
    SequenceTask& task = *tasks_[i];
    if (task.owner != owner || !task.alive()) continue;
    if (task.running) {
      task.stop = true;
    } else {
      Finish(task);
    }
  }
}

bool Scheduler::IsRunning(SequenceId id) const {
  return std::any_of(tasks_.begin(), tasks_.end(), [&](const auto& t) { return t->id == id && t->alive(); });
}

std::size_t Scheduler::RunningCount() const {
  return static_cast<std::size_t>(
      std::count_if(tasks_.begin(), tasks_.end(), [](const auto& t) { return t->alive(); }));
}

void Scheduler::RunPass(int frame, double time) {
  ++pass_depth_;
  // The size is read anew each round because a step may append tasks. Those are reached in this
  // pass too, but a wait recorded in the current frame keeps them for a later one.
  for (std::size_t i = 0; i < tasks_.size(); ++i) {
    SequenceTask& task = *tasks_[i];
    if (!task.alive() || task.running || task.wait_frame >= frame) continue;
    bool due = false;
    switch (task.wait) {
      case SequenceTask::Wait::None: break;
      case SequenceTask::Wait::Frame: due = true; break;
      case SequenceTask::Wait::Seconds: due = time >= task.wait_until; break;
      case SequenceTask::Wait::Condition: try { due = task.condition();
        } catch (...) {
          task.failed = true;
          task.error = std::current_exception();
          ReportFailure(task);
          Finish(task);
          continue;
        }
        break;
    }
    if (due) Step(task);
  }
  --pass_depth_;
  // Only the outermost pass compacts; erasing in a nested one would shift the indexes the outer
  // loop is using.
  if (pass_depth_ == 0) Compact();
}

void Scheduler::Compact() {
  // A task marked to stop stays while it is running, since Step still holds a reference to it.
  tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), [](const auto& t) { return !t->alive() && !t->running; }),
               tasks_.end());
}

void Scheduler::Clear() {
  // Moved to a local list first, so a sequence started by a destructor while frames are freed
  // lands in tasks_ and does not disturb this loop.
  auto tasks = std::move(tasks_);
  tasks_.clear();
  for (auto& task : tasks) {
    if (task->running) {
      // Its step is on the stack; Step frees it when the step returns.
      task->stop = true;
      tasks_.push_back(std::move(task));
    } else {
      Finish(*task);
    }
  }
}

}  // namespace detail

SequenceId StartSequence(Sequence sequence, Behaviour* owner) {
  return detail::runtime().scheduler.Start(std::move(sequence), owner);
}

void StopSequence(SequenceId id) { detail::runtime().scheduler.Stop(id); }

bool IsSequenceRunning(SequenceId id) { return detail::runtime().scheduler.IsRunning(id); }

std::size_t RunningSequenceCount() { return detail::runtime().scheduler.RunningCount(); }

}  // namespace engine
