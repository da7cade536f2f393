/*
 * Drives the engine frame by frame on the main thread, with clocks, scheduler and pending work
 * held in the shared runtime. Each frame advances simulated time by a fixed step, whatever the
 * wall clock says, then delivers notifications and runs the queues in a set order. Quitting is
 * final: it tears the objects down once, and later frames and pause or focus messages are ignored.
 */
#include "engine/player.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/application.h"
#include "engine/async.h"
#include "engine/debug_check.h"
#include "engine/detail/runtime.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/main_thread_queue.h"
#include "engine/web_request.h"

namespace engine {
namespace {

double WallSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Player::Player(PlayerOptions options) : options_(options) {
  // Written as a negation so that NaN is replaced too, not just zero and negative rates.
  if (!(options_.fps > 0.0)) options_.fps = 60.0;
}

void Player::RunFrame() {
  if (quit_) return;
  ORV_DEBUG_ASSERT(MainThreadQueue::IsMainThread(), "frames run on the main thread");
  auto& rt = detail::runtime();
  // A hook that calls RunFrame would otherwise advance the clocks and deliver notifications in the
  // middle of the outer frame.
  if (rt.in_frame) {
    Log::Error("RunFrame error[a frame is already running]");
    return;
  }
  const double step = 1.0 / options_.fps;
  if (options_.sleep_to_frame_rate) {
    double now = WallSeconds();
    if (next_frame_wall_ > now) std::this_thread::sleep_for(std::chrono::duration<double>(next_frame_wall_ - now));
    // A late frame restarts the schedule from now, so lost time is not made up by a burst of
    // frames without sleep.
    next_frame_wall_ = std::max(next_frame_wall_, now) + step;
  }

  rt.in_frame = true;
  auto& time = rt.time;
  ++time.frame_count;
  // The cap comes before the scale: a step of 0.5 with maximum_delta 0.1 and time_scale 2 gives
  // 0.2. Unscaled time gets the full step.
  const double scaled = std::min(step, static_cast<double>(time.maximum_delta)) * time.time_scale;
  time.unscaled_delta = static_cast<float>(step);
  time.unscaled_time += step;
  time.delta = static_cast<float>(scaled);
  time.time += scaled;

  detail::StartPendingBehaviours();
  detail::ApplyQueuedInput();

  // Whole fixed steps owed by the clock; the tolerance keeps 1/50 s frames at
  // exactly one 0.02 s step each despite rounding in the sums.
  time.accumulator += scaled;
  const double fixed = time.fixed_delta;
  // At 60 fps with 0.02 s steps, the first frame owes none; the second has 0.0333, runs one step
  // and carries 0.0133 over.
  while (time.accumulator + 1e-9 >= fixed) {
    time.accumulator -= fixed;
    time.fixed_time += fixed;
    time.in_fixed_step = true;
    detail::DeliverToAll(Notification::FixedUpdate);
    time.in_fixed_step = false;
  }

  detail::DeliverToAll(Notification::Update);
  detail::PumpWebRequests();
  detail::RunAsyncPass();
  rt.scheduler.RunPass(time.frame_count, time.time);
  detail::DeliverToAll(Notification::LateUpdate);
  MainThreadQueue::Drain();
  detail::ProcessPendingDestroys();
  // Cleared before the loads, which therefore run outside the frame and after its destroys.
  rt.in_frame = false;
  detail::ProcessPendingLoads();
  detail::EndFrameCleanup();
}

void Player::RunFrames(int count) {
  for (int i = 0; i < count && !quit_; ++i) RunFrame();
}

int Player::Run(int max_frames) {
  int frames = 0;
  while (!quit_ && (max_frames < 0 || frames < max_frames)) {
    if (Application::QuitRequested()) break;
    RunFrame();
    ++frames;
  }
  // Also catches a request made during the last allowed frame, after which the loop does not test
  // again.
  if (Application::QuitRequested()) Quit();
  return frames;
}

void Player::SendApplicationPause(bool paused) {
  if (!quit_) detail::DeliverToAll(Notification::ApplicationPause, paused);
}

void Player::SendApplicationFocus(bool has_focus) {
  if (!quit_) detail::DeliverToAll(Notification::ApplicationFocus, has_focus);
}

void Player::Quit() {
  if (quit_) return;
  // Set before the hooks run, so a hook that calls Quit again returns at once.
  quit_ = true;
  auto& rt = detail::runtime();
  detail::DeliverToAll(Notification::ApplicationQuit);
  detail::DestroyEverything();
  detail::ProcessPendingDestroys();
  rt.pending_loads.clear();
  rt.scheduler.Clear();
  detail::EndFrameCleanup();
}

std::size_t Player::UnhandledExceptionCount() { return detail::runtime().unhandled_exceptions; }

}  // namespace engine
