#pragma once
// `--window`: a window showing the main camera's composited view each frame,
// scaled to the window (the screen's aspect kept, bars around it), and feeding
// the mouse's left button and the keys into the engine's input in screen
// pixels. Closing the window asks the app to quit. The window itself is the
// window module's (window_module.h), loaded when the first window opens.

#include <memory>
#include <string>
#include <vector>

#include "engine/color32.h"
#include "window_module.h"

namespace orvplayer {

class PlayerWindow {
 public:
  // A window showing a screen of width × height pixels; none, with the reason,
  // without a display. A missing or unusable window module throws
  // std::runtime_error: the installation is at fault, not the command line.
  static std::unique_ptr<PlayerWindow> Open(const std::string& title, int width, int height, std::string& error);
  PlayerWindow(const PlayerWindow&) = delete;
  PlayerWindow& operator=(const PlayerWindow&) = delete;

  // The title's first part; the frame's number follows it.
  void SetTitle(std::string title) { title_ = std::move(title); }
  // Hands the window's mouse and key events to the engine's input; false once the window was closed.
  bool PumpEvents();
  // Shows one frame (width × height pixels of the screen, bottom row first)
  // and names its number in the title.
  void Show(const std::vector<engine::Color32>& pixels, int frame);

 private:
  PlayerWindow(std::unique_ptr<WindowSurface> surface, std::string title, int width, int height)
      : surface_(std::move(surface)), title_(std::move(title)), width_(width), height_(height) {}

  std::unique_ptr<WindowSurface> surface_;
  std::string title_;
  int width_;
  int height_;
  bool closed_ = false;
  float last_x_ = -1, last_y_ = -1;
};

// Where the window module is looked for, first found wins: beside the program
// (the build tree), then ../lib/orv/ from the program's folder (an installed tree).
std::vector<std::string> WindowModuleCandidates();

}  // namespace orvplayer
