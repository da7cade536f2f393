#pragma once
// The seam between the player and its window module (orv-player-window.so,
// loaded only under --window, so that SDL2 and the X libraries are not loaded
// by every run). The module knows SDL and nothing of the engine: it hands
// out plain events in window pixels and shows the frames it is given.
// Both sides are built together; the version guards against a module left
// from another build.

#include <string>

namespace orvplayer {

inline constexpr int kWindowModuleVersion = 1;
inline constexpr const char* kWindowModuleFileName = "orv-player-window.so";
inline constexpr const char* kWindowModuleVersionSymbol = "orv_window_module_version";
inline constexpr const char* kWindowModuleOpenSymbol = "orv_window_module_open";

struct WindowEvent {
  enum class Kind { Closed, PointerDown, PointerUp, PointerMove, KeyDown, KeyUp };
  Kind kind = Kind::Closed;
  // Pointer events: the window's pixel in the screen's pixels (the logical size), y down.
  int x = 0, y = 0;
  // Key events: SDL's key name in lower case ("left shift").
  std::string key;
};

class WindowSurface {
 public:
  virtual ~WindowSurface() = default;
  // The next pending event; false when there is none.
  virtual bool PollEvent(WindowEvent& event) = 0;
  // Shows width × height pixels of RGBA bytes, bottom row first, under this title.
  virtual void Show(const void* pixels, const std::string& title) = 0;
};

// The module's two entry points, looked up by the names above.
using WindowModuleVersionFunction = int (*)();
// A window of width × height screen pixels; null, with the reason in *error, when none can be opened.
using WindowModuleOpenFunction = WindowSurface* (*)(const std::string& title, int width, int height,
                                                    std::string* error);

}  // namespace orvplayer
