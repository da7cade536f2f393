// The window module: an SDL2 window showing the frames it is given, scaled to
// the window (the screen's aspect kept, bars around it), and reporting the
// mouse's left button and the keys.

#include <SDL.h>

#include <cctype>
#include <type_traits>

#include "window_module.h"

namespace orvplayer {
namespace {

// SDL's key names in the engine's form: "Left Shift" is "left shift".
std::string KeyName(SDL_Keycode key) {
  std::string name = SDL_GetKeyName(key);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

class SdlWindow final : public WindowSurface {
 public:
  SdlWindow(int width, int height) : width_(width), height_(height) {}
  ~SdlWindow() override {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool Open(const std::string& title, std::string& error) {
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width_, height_,
                               SDL_WINDOW_RESIZABLE);
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_) {
      // Whole screen pixels to whole window pixels: a window of the screen's size shows the frame as it is.
      SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
      SDL_RenderSetLogicalSize(renderer_, width_, height_);
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, width_, height_);
    }
    if (!texture_) {
      error = std::string("--window cannot open a window: ") + SDL_GetError();
      return false;
    }
    // The frames' alpha is not shown: the window is opaque.
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
    return true;
  }

  bool PollEvent(WindowEvent& event) override {
    using Kind = WindowEvent::Kind;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      event = WindowEvent{};
      switch (e.type) {
        case SDL_QUIT: event.kind = Kind::Closed; return true;
        case SDL_WINDOWEVENT:
          if (e.window.event != SDL_WINDOWEVENT_CLOSE) break;
          event.kind = Kind::Closed;
          return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
          if (e.button.button != SDL_BUTTON_LEFT) break;
          event.kind = e.type == SDL_MOUSEBUTTONDOWN ? Kind::PointerDown : Kind::PointerUp;
          event.x = e.button.x, event.y = e.button.y;
          return true;
        case SDL_MOUSEMOTION:
          event.kind = Kind::PointerMove;
          event.x = e.motion.x, event.y = e.motion.y;
          return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          if (e.key.repeat) break;
          event.kind = e.type == SDL_KEYDOWN ? Kind::KeyDown : Kind::KeyUp;
          event.key = KeyName(e.key.keysym.sym);
          return true;
        default: break;
      }
    }
    return false;
  }

  void Show(const void* pixels, const std::string& title) override {
    SDL_SetWindowTitle(window_, title.c_str());
    SDL_UpdateTexture(texture_, nullptr, pixels, width_ * 4);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // The frame's rows run bottom first.
    SDL_RenderCopyEx(renderer_, texture_, nullptr, nullptr, 0.0, nullptr, SDL_FLIP_VERTICAL);
    SDL_RenderPresent(renderer_);
  }

 private:
  int width_;
  int height_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
};

}  // namespace
}  // namespace orvplayer

extern "C" __attribute__((visibility("default"))) int orv_window_module_version() {
  return orvplayer::kWindowModuleVersion;
}

extern "C" __attribute__((visibility("default"))) orvplayer::WindowSurface* orv_window_module_open(
    const std::string& title, int width, int height, std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = std::string("--window cannot reach the display: ") + SDL_GetError();
    return nullptr;
  }
  // The window's destructor ends the video subsystem again, also when it did not open.
  auto* window = new orvplayer::SdlWindow(width, height);
  if (!window->Open(title, *error)) {
    delete window;
    return nullptr;
  }
  return window;
}

static_assert(std::is_same_v<decltype(&orv_window_module_version), orvplayer::WindowModuleVersionFunction>);
static_assert(std::is_same_v<decltype(&orv_window_module_open), orvplayer::WindowModuleOpenFunction>);
