#include "player_window.h"

#include <SDL.h>

#include <cctype>
#include <cstdlib>

#include "engine/input.h"

namespace orvplayer {
namespace {

// SDL's key names in the engine's form: "Left Shift" is "left shift".
std::string KeyName(SDL_Keycode key) {
  std::string name = SDL_GetKeyName(key);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

std::unique_ptr<PlayerWindow> PlayerWindow::Open(const std::string& title, int width, int height, std::string& error) {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((!display || !*display) && (!wayland || !*wayland)) {
    error = "--window needs a display, and DISPLAY is not set";
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("--window cannot reach the display: ") + SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<PlayerWindow> window(new PlayerWindow(title, width, height));
  window->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                     SDL_WINDOW_RESIZABLE);
  if (window->window_) window->renderer_ = SDL_CreateRenderer(window->window_, -1, SDL_RENDERER_SOFTWARE);
  if (window->renderer_) {
    // Whole screen pixels to whole window pixels: a window of the screen's size shows the frame as it is.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_RenderSetLogicalSize(window->renderer_, width, height);
    window->texture_ =
        SDL_CreateTexture(window->renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  }
  if (!window->texture_) {
    error = std::string("--window cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  // The frames' alpha is not shown: the window is opaque.
  SDL_SetTextureBlendMode(window->texture_, SDL_BLENDMODE_NONE);
  return window;
}

PlayerWindow::~PlayerWindow() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool PlayerWindow::PumpEvents() {
  using engine::Input;
  using engine::InputEvent;
  using engine::InputEventKind;
  // Window pixels arrive in the screen's pixels (the logical size), y down, at the pixel's corner.
  auto screen = [this](int x, int y) {
    return engine::Vector2{static_cast<float>(x) + 0.5f, static_cast<float>(height_ - y) - 0.5f};
  };
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: closed_ = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT)
          Input::Send(InputEvent::Pointer(
              e.type == SDL_MOUSEBUTTONDOWN ? InputEventKind::PointerDown : InputEventKind::PointerUp,
              screen(e.button.x, e.button.y)));
        break;
      case SDL_MOUSEMOTION: {
        const engine::Vector2 at = screen(e.motion.x, e.motion.y);
        if (at.x != last_x_ || at.y != last_y_) Input::Send(InputEvent::Pointer(InputEventKind::PointerMove, at));
        last_x_ = at.x, last_y_ = at.y;
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (!e.key.repeat) {
          const std::string name = KeyName(e.key.keysym.sym);
          if (Input::IsKeyName(name))
            Input::Send(InputEvent::Key(e.type == SDL_KEYDOWN ? InputEventKind::KeyDown : InputEventKind::KeyUp, name));
        }
        break;
      default: break;
    }
  }
  return !closed_;
}

void PlayerWindow::Show(const std::vector<engine::Color32>& pixels, int frame) {
  if (pixels.size() != static_cast<std::size_t>(width_) * height_) return;
  const std::string title = title_ + " - frame " + std::to_string(frame);
  SDL_SetWindowTitle(window_, title.c_str());
  SDL_UpdateTexture(texture_, nullptr, pixels.data(), width_ * 4);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  // The frame's rows run bottom first.
  SDL_RenderCopyEx(renderer_, texture_, nullptr, nullptr, 0.0, nullptr, SDL_FLIP_VERTICAL);
  SDL_RenderPresent(renderer_);
}

}  // namespace orvplayer
