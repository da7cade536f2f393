#pragma once
// Work the engine finishes over later frames (a scene load): scripts poll
// isDone and progress, or listen to completed. A scene load that may not yet
// activate stops at progress 0.9 until allowSceneActivation is set.

#include <memory>

#include "engine/event.h"

namespace engine {

class AsyncOperation {
 public:
  AsyncOperation() = default;
  AsyncOperation(const AsyncOperation&) = delete;
  AsyncOperation& operator=(const AsyncOperation&) = delete;
  virtual ~AsyncOperation() = default;

  bool isDone() const { return done_; }
  // 0 to 1; 1 once done.
  float progress() const { return progress_; }
  bool allowSceneActivation() const { return allow_scene_activation_; }
  void SetAllowSceneActivation(bool allow) { allow_scene_activation_ = allow; }
  // Kept for scripts that order their loads; the engine runs loads in the
  // order they were asked for.
  int priority() const { return priority_; }
  void SetPriority(int priority) { priority_ = priority; }

  // Called once, when the operation is done. A listener added afterwards is
  // not called: check isDone first.
  Event<>& completed() { return completed_; }

  // The engine's side.
  void SetProgress(float progress) { progress_ = progress; }
  // Marks the operation done and calls the listeners; an exception from one
  // is written to the error log.
  void Finish();

 private:
  bool done_ = false;
  float progress_ = 0.0f;
  bool allow_scene_activation_ = true;
  int priority_ = 0;
  Event<> completed_;
};

}  // namespace engine
