/*
 * Opens the player's window through a module loaded at run time and carries data both ways between
 * that window and the engine. PumpEvents drains the window's queued events and turns them into
 * engine input, while Show hands a frame's pixels out to the window. Open looks for a display
 * before it loads the module, so a missing display comes back as an error text, while a module
 * that cannot be found or loaded throws.
 */
#include "player_window.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "engine/input.h"

namespace orvplayer {
namespace {

namespace fs = std::filesystem;

// The module's entry to open windows, loaded once per process and never
// unloaded (SDL keeps threads and handlers of its own).
WindowModuleOpenFunction LoadWindowModule() {
  // The static's initialiser runs on the first call only. If it throws, the static stays unset and
  // the next call searches again.
  static const WindowModuleOpenFunction open = [] {
    const std::vector<std::string> candidates = WindowModuleCandidates();
    if (candidates.empty())
      throw std::runtime_error(std::string("--window cannot find the window module ") + kWindowModuleFileName +
                               ": the program's own folder is unknown (/proc/self/exe cannot be read)");
    std::string tried;
    // A candidate that is not a regular file is skipped, but the first one that exists decides: if
    // it fails to load or match, the search ends with an error instead of trying the next folder.
    for (const std::string& path : candidates) {
      std::error_code ec;
      if (!fs::is_regular_file(path, ec)) {
        tried += (tried.empty() ? "" : ", ") + path;
        continue;
      }
      // RTLD_NOW makes unresolved symbols fail here, where they can be reported, and not at a
      // later call.
      void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (!module) {
        const char* why = dlerror();
        throw std::runtime_error("--window cannot load the window module [" + path +
                                 "]: " + (why ? why : "dlopen failed"));
      }
      auto version = reinterpret_cast<WindowModuleVersionFunction>(dlsym(module, kWindowModuleVersionSymbol));
      auto open_window = reinterpret_cast<WindowModuleOpenFunction>(dlsym(module, kWindowModuleOpenSymbol));
      // The casts above check no signatures, so the version must match before open_window may be
      // called. The null tests come first because version() is itself a looked-up pointer.
      if (!version || !open_window || version() != kWindowModuleVersion)
        throw std::runtime_error("--window cannot use the window module [" + path +
                                 "]: it is not the one built with this orv-player");
      return open_window;
    }
    throw std::runtime_error(std::string("--window needs the window module ") + kWindowModuleFileName +
                             ", found in none of [" + tried + "]");
  }();
  return open;
}

}  // namespace

std::vector<std::string> WindowModuleCandidates() {
  // Only the program's own folders: never the working folder, whose files
  // are not the installation's.
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // For a program at /opt/bin/orv-player the candidates lie in /opt/bin and then /opt/lib/orv.
  const fs::path folder = program.parent_path();
  return {(folder / kWindowModuleFileName).string(),
          (folder.parent_path() / "lib" / "orv" / kWindowModuleFileName).string()};
}

std::unique_ptr<PlayerWindow> PlayerWindow::Open(const std::string& title, int width, int height, std::string& error) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as not set.
  if ((!display || !*display) && (!wayland || !*wayland)) {
    error = "--window needs a display, and DISPLAY is not set";
    return nullptr;
  }
  const WindowModuleOpenFunction open_window = LoadWindowModule();
  std::unique_ptr<WindowSurface> surface(open_window(title, width, height, &error));
  if (!surface) return nullptr;
  return std::unique_ptr<PlayerWindow>(new PlayerWindow(std::move(surface), title, width, height));
}

bool PlayerWindow::PumpEvents() {
  using engine::Input;
  using engine::InputEvent;
  using engine::InputEventKind;
  using Kind = WindowEvent::Kind;
  // Window pixels arrive in the screen's pixels (the logical size), y down, at the pixel's corner.
  auto screen = [this](int x, int y) {
    // Flips y to point up and moves to the pixel's centre: with a height of 500, row 0 becomes
    // 499.5 and row 499 becomes 0.5.
    return engine::Vector2{static_cast<float>(x) + 0.5f, static_cast<float>(height_ - y) - 0.5f};
  };
  WindowEvent e;
  while (surface_->PollEvent(e)) {
    switch (e.kind) {
      case Kind::Closed: closed_ = true; break;
      case Kind::PointerDown:
      case Kind::PointerUp:
        Input::Send(InputEvent::Pointer(
            e.kind == Kind::PointerDown ? InputEventKind::PointerDown : InputEventKind::PointerUp, screen(e.x, e.y)));
        break;
      case Kind::PointerMove: {
        const engine::Vector2 at = screen(e.x, e.y);
        // Converted coordinates end in .5, so the initial -1 never matches and the first move is
        // sent. Later moves within the same pixel are dropped.
        if (at.x != last_x_ || at.y != last_y_) Input::Send(InputEvent::Pointer(InputEventKind::PointerMove, at));
        last_x_ = at.x, last_y_ = at.y;
        break;
      }
      case Kind::KeyDown:
      case Kind::KeyUp:
        if (Input::IsKeyName(e.key))
          Input::Send(
              InputEvent::Key(e.kind == Kind::KeyDown ? InputEventKind::KeyDown : InputEventKind::KeyUp, e.key));
        break;
    }
  }
  // Checked after the queue is empty, so events queued behind the close still reach the input.
  return !closed_;
}

void PlayerWindow::Show(const std::vector<engine::Color32>& pixels, int frame) {
  // The module gets a bare pointer without a length, so a frame of another size must not reach it.
  if (pixels.size() != static_cast<std::size_t>(width_) * height_) return;
  static_assert(sizeof(engine::Color32) == 4, "the module is given four bytes a pixel");
  surface_->Show(pixels.data(), title_ + " - frame " + std::to_string(frame));
}

}  // namespace orvplayer
