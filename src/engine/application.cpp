/*
 * Keeps the app's layout and a pending quit request as process-wide state behind static calls.
 * Quit just records the request and its exit code; whoever polls QuitRequested has to act on it.
 */
#include "engine/application.h"

#include <atomic>

namespace engine {
namespace {
AppLayout& layout() {
  static AppLayout l;
  return l;
}
std::atomic<bool> g_quit_requested{false};
std::atomic<int> g_quit_code{0};
}  // namespace

std::string_view RuntimePlatformName(RuntimePlatform platform) {
  switch (platform) {
    case RuntimePlatform::LinuxPlayer: return "LinuxPlayer";
    case RuntimePlatform::Android: return "Android";
    case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
  }
  return "Unknown";
}

const AppLayout& Application::Layout() { return layout(); }
void Application::SetLayout(AppLayout l) { layout() = std::move(l); }
std::string_view Application::engineVersion() { return "orv-engine 0.1"; }

void Application::Quit(int exit_code) {
  // The code is stored before the flag, so a thread that sees the request finds its code already
  // there.
  g_quit_code = exit_code;
  g_quit_requested = true;
}
bool Application::QuitRequested() { return g_quit_requested; }
int Application::QuitExitCode() { return g_quit_code; }
void Application::ResetQuit() {
  g_quit_requested = false;
  g_quit_code = 0;
}

}  // namespace engine
