#pragma once
// `--window`: an SDL2 window showing the main camera's composited view
// each frame, scaled to the window (the screen's aspect kept, bars around
// it), and feeding the mouse's left button and the keys into the engine's
// input in screen pixels. Closing the window asks the app to quit.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/color32.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace orvplayer {

class PlayerWindow {
 public:
  // A window showing a screen of width × height pixels; none, with the reason, without a display.
  static std::unique_ptr<PlayerWindow> Open(const std::string& title, int width, int height, std::string& error);
  ~PlayerWindow();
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
  PlayerWindow(std::string title, int width, int height) : title_(std::move(title)), width_(width), height_(height) {}

  std::string title_;
  int width_;
  int height_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool closed_ = false;
  float last_x_ = -1, last_y_ = -1;
};

}  // namespace orvplayer
