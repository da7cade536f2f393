#pragma once
// The frame loop.
//
// One frame, in order:
//   1. the clocks advance by one frame step (1/fps of simulated time);
//   2. Start for every awake, enabled, active behaviour not yet started,
//      then the input queued for the frame (engine/input.h: pointer
//      handlers are called here);
//   3. FixedUpdate, 0..n times: as many whole fixed steps as the clock owes;
//   4. Update, then the web requests move along and the async pass resumes
//      the waits that are over (engine/async.h);
//   5. the step-sequence pass (sequences whose wait is over resume);
//   6. LateUpdate;
//   7. the main-thread queue, drained once;
//   8. the frame's deferred destroys (OnDestroy), then deferred scene loads.
// Within each step behaviours are called in the order they woke.

#include <cstddef>

namespace engine {

struct PlayerOptions {
  double fps = 60.0;
  // Sleep so frames follow the wall clock; off by default (tests, headless runs).
  bool sleep_to_frame_rate = false;
};

class Player {
 public:
  explicit Player(PlayerOptions options = {});

  const PlayerOptions& options() const { return options_; }
  void RunFrame();
  void RunFrames(int count);
  // Runs frames until Application::Quit is asked for (then quits) or until
  // max_frames have run (a negative limit: no limit). Returns the frames run.
  int Run(int max_frames = -1);

  // What the platform sends when the app is paused or resumed, loses or gains focus.
  void SendApplicationPause(bool paused);
  void SendApplicationFocus(bool has_focus);
  // OnApplicationQuit to every behaviour, then every object destroyed
  // (OnDestroy runs). Later frames do nothing.
  void Quit();
  bool hasQuit() const { return quit_; }

  // Exceptions thrown by behaviours' hooks and caught by the engine, since the last reset.
  static std::size_t UnhandledExceptionCount();

 private:
  PlayerOptions options_;
  bool quit_ = false;
  double next_frame_wall_ = 0.0;
};

}  // namespace engine
