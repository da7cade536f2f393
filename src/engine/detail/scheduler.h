#pragma once
// The engine's runner of step sequences (internal to the engine).

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "engine/sequence.h"

namespace engine {
class Object;
}

namespace engine::detail {

struct SequenceTask {
  enum class Wait { None, Frame, Seconds, Condition };

  SequenceId id = 0;
  Behaviour* owner = nullptr;       // matched on stop; never dereferenced
  std::weak_ptr<Object> owner_ref;  // for the failure line
  Sequence::Handle root;            // owns the chain of awaiting frames
  Sequence::Handle leaf;            // the frame to resume
  Wait wait = Wait::None;
  int wait_frame = 0;               // frame count when the wait began
  double wait_until = 0.0;          // game time, for Wait::Seconds
  std::function<bool()> condition;  // for Wait::Condition
  bool running = false;
  bool stop = false;
  bool finished = false;
  bool failed = false;
  std::exception_ptr error;

  bool alive() const { return static_cast<bool>(root); }
};

class Scheduler {
 public:
  Scheduler() = default;
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
  ~Scheduler();

  SequenceId Start(Sequence sequence, Behaviour* owner);
  void Stop(SequenceId id);
  void StopOwner(const Behaviour* owner);
  bool IsRunning(SequenceId id) const;
  std::size_t RunningCount() const;

  // Resumes, in start order, every sequence whose wait is over.
  void RunPass(int frame, double time);
  // Frees every sequence without resuming it.
  void Clear();

 private:
  void Step(SequenceTask& task);
  void Finish(SequenceTask& task);
  void ReportFailure(const SequenceTask& task);
  void Compact();

  std::vector<std::unique_ptr<SequenceTask>> tasks_;
  SequenceId last_id_ = 0;
  int pass_depth_ = 0;
};

}  // namespace engine::detail
