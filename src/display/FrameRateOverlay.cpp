/*
 * Counts frames over a window of wall-clock time and shows the rate in a box pinned to one screen
 * corner. Awake builds the canvas, box and label, and Update renews the text once per window.
 * Changes of text, corner or font size all end in Layout, which recomputes size and position.
 */
#include "display/FrameRateOverlay.h"

#include <algorithm>
#include <cstdio>

#include "engine/destroy.h"
#include "engine/screen.h"
#include "engine/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace {

constexpr float kPadding = 4.0f;
constexpr float kMargin = 6.0f;

}  // namespace

std::string FrameRateOverlay::Label(double fps) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f FPS", fps);
  return text;
}

void FrameRateOverlay::SetCorner(FrameRateCorner corner) {
  corner_ = corner;
  Layout();
}

void FrameRateOverlay::SetFontSize(int size) {
  font_size_ = std::clamp(size, 1, engine::Text::kMaxFontSize);
  Layout();
}

void FrameRateOverlay::Awake() {
  canvas_ = engine::GameObject::Create("FrameRateOverlay");
  canvas_->transform()->SetParent(transform());
  canvas_->AddComponent<engine::Canvas>()->SetSortingOrder(kCanvasOrder);
  auto box = engine::GameObject::Create("Box");
  box->transform()->SetParent(canvas_->transform());
  box_ = box->AddComponent<engine::Image>();
  box_->SetColor({0.0f, 0.0f, 0.0f, 0.6f});
  box_->SetRaycastTarget(false);
  auto label = engine::GameObject::Create("Label");
  label->transform()->SetParent(box->transform());
  text_ = label->AddComponent<engine::Text>();
  text_->SetColor({1.0f, 0.92f, 0.3f, 1.0f});
  text_->SetAlignment(engine::TextAnchor::MiddleCenter);
  text_->SetRaycastTarget(false);
  text_->SetText(Label(0.0));
  Layout();
}

void FrameRateOverlay::Update() {
  const double now = engine::Time::realtimeSinceStartup();
  // The first call only opens the window: its frame ended before the window began, so counting it
  // would make the rate too high.
  if (window_start_ < 0.0) {
    window_start_ = now;
    frames_ = 0;
    return;
  }
  ++frames_;
  const double elapsed = now - window_start_;
  if (elapsed < kMeasureSeconds) return;
  // Dividing by the time really elapsed keeps an overlong window right: 30 frames in 0.6 s give
  // 50.0, not 60.0.
  fps_ = frames_ / elapsed;
  window_start_ = now;
  frames_ = 0;
  if (text_) text_->SetText(Label(fps_));
  Layout();
}

void FrameRateOverlay::OnDestroy() {
  if (canvas_) engine::Destroy(canvas_);
  canvas_.reset();
}

void FrameRateOverlay::Layout() {
  // The setters can run before Awake has made the box and label; their values are kept, and
  // Awake's own Layout applies them.
  if (!text_ || !box_) return;
  text_->SetFontSize(font_size_);
  // The font's cells are all one width, so the box changes only with the number of digits.
  const float width = text_->preferredWidth() + 2 * kPadding, height = text_->preferredHeight() + 2 * kPadding;
  const bool right = corner_ == FrameRateCorner::TopRight || corner_ == FrameRateCorner::BottomRight;
  const bool top = corner_ == FrameRateCorner::TopLeft || corner_ == FrameRateCorner::TopRight;
  auto box = engine::RectTransform::Of(box_->gameObjectPtr());
  box->SetSizeDelta({width, height});
  // The pivot is the box's corner nearest the screen corner, so wider text grows inward. At the
  // top right of a 1280 by 720 screen, pivot (1, 1) sits at (1274, 714).
  box->SetPivot({right ? 1.0f : 0.0f, top ? 1.0f : 0.0f});
  box_->transform()->SetLocalPosition(
      {right ? engine::Screen::width() - kMargin : kMargin, top ? engine::Screen::height() - kMargin : kMargin, 0.0f});
  auto label = engine::RectTransform::Of(text_->gameObjectPtr());
  label->SetSizeDelta({width, height});
  label->SetPivot(box->pivot());
  text_->transform()->SetLocalPosition({0.0f, 0.0f, 0.0f});
}
