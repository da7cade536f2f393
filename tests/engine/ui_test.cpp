// The UI drawn over the scene and driven by the pointer: canvases, images as
// fill bars, bitmap text at any size, buttons and sliders.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/camera.h"
#include "engine/input.h"
#include "engine/player.h"
#include "engine/screen.h"
#include "engine/sprite_compositor.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_compositor.h"
#include "engine_fixture.h"

namespace orv::test {
namespace {

using engine::Color;
using engine::Color32;
using engine::GameObject;
using engine::InputEvent;
using engine::InputEventKind;
using engine::Vector2;
using engine::Vector3;

// One frame has this many pixels. kWidth is also the row stride: pixel (x, y) is at y * kWidth +
// x, with row 0 at the bottom.
constexpr int kWidth = 200, kHeight = 100;

// Smallest box around the drawn pixels, with both edges inclusive. It starts inside out, so the
// first pixel found sets all four sides, and a frame without ink gives a negative width and height
// (−200 and −100).
struct InkBox {
  int left = kWidth, bottom = kHeight, right = -1, top = -1;
  int width() const { return right - left + 1; }
  int height() const { return top - bottom + 1; }
};

// Sets up a 200 × 100 screen with a camera and one canvas. The background is black, so any red in
// a rendered frame comes from what a test has drawn.
class UITest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Screen::SetResolution(kWidth, kHeight);
    auto go = GameObject::Create("camera");
    go->SetTag("MainCamera");
    camera = go->AddComponent<engine::Camera>();
    camera->SetBackgroundColor(Color::black());
    canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
  }
  // An element of `size` on the canvas with its pivot at `pivot`, placed at `at` (canvas pixels).
  template <class T>
  std::shared_ptr<T> Element(const std::string& name, Vector2 at, Vector2 size, Vector2 pivot = {0.5f, 0.5f},
                             GameObject* parent = nullptr) {
    auto go = GameObject::Create(name);
    // The parent is set before the position, since the position is relative to it. For an element
    // inside another one, `at` counts from that element and not from the canvas corner.
    go->transform()->SetParent(parent ? parent->transform() : canvas->transform());
    go->transform()->SetLocalPosition({at.x, at.y, 0});
    auto rt = engine::RectTransform::Of(go.get());
    rt->SetSizeDelta(size);
    rt->SetPivot(pivot);
    // The component is added last, when the rectangle already has its size and pivot.
    return go->AddComponent<T>();
  }
  // Renders straight from the current state, so a changed colour or scale shows without running a
  // player frame.
  std::vector<Color32> Frame() { return engine::SpriteCompositor::Render(*camera, kWidth, kHeight)->GetPixels32(); }
  // Looks at the red channel only, so blue or green ink goes unseen. The default threshold counts
  // even faintly covered pixels; 128 leaves out those less than about half covered.
  static InkBox Ink(const std::vector<Color32>& frame, int min_red = 1) {
    InkBox box;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (frame[y * kWidth + x].r >= min_red) {
          box.left = std::min(box.left, x), box.right = std::max(box.right, x);
          box.bottom = std::min(box.bottom, y), box.top = std::max(box.top, y);
        }
    return box;
  }
  // Press and release are both queued before one frame, which has to handle the pair in order. A
  // failed assertion here leaves only this helper, and the test itself goes on.
  void Click(Vector2 at, Vector2 release) {
    ASSERT_TRUE(engine::Input::Send(InputEvent::Pointer(InputEventKind::PointerDown, at)));
    ASSERT_TRUE(engine::Input::Send(InputEvent::Pointer(InputEventKind::PointerUp, release)));
    player.RunFrame();
  }

  std::shared_ptr<engine::Camera> camera;
  std::shared_ptr<engine::Canvas> canvas;
  engine::Player player;
};

TEST_F(UITest, AnImageScaledHorizontallyFillsFromItsPivotEdge) {
  auto bar = Element<engine::Image>("bar", {20, 50}, {100, 10}, {0.0f, 0.5f});
  bar->SetColor(Color::red());
  // These fractions of 100 pixels give whole widths of 100, 25 and 50, so no edge falls inside a
  // pixel.
  for (float fill : {1.0f, 0.25f, 0.5f}) {
    bar->transform()->SetLocalScale({fill, 1, 1});
    const InkBox box = Ink(Frame());
    // The pivot is on the left edge, so scaling moves the right edge only. A centred pivot would
    // move both.
    EXPECT_EQ(box.left, 20) << fill;
    EXPECT_EQ(box.width(), static_cast<int>(100 * fill)) << fill;
    EXPECT_EQ(box.bottom, 45) << fill;
    EXPECT_EQ(box.height(), 10) << fill;
  }
  // The canvas's scale factor scales everything on it.
  canvas->SetScaleFactor(0.5f);
  const InkBox half = Ink(Frame());
  EXPECT_EQ(half.left, 10);
  // The loop leaves the fill at 0.5, so the width is 100 × 0.5 × 0.5 = 25, and the left edge moves
  // from 20 to 10.
  EXPECT_EQ(half.width(), 25);
}

TEST_F(UITest, TextInkGrowsWithTheFontSizeAndFollowsTheAlignment) {
  auto text = Element<engine::Text>("label", {100, 50}, {180, 80});
  text->SetText("H");
  text->SetColor(Color::red());
  text->SetAlignment(engine::TextAnchor::MiddleCenter);
  // The glyph is 5 × 7 of a 6 × 9 cell: at 9, 18 and 27 pixels a line, 1, 2 and 3 pixels a glyph pixel.
  for (int scale : {1, 2, 3}) {
    text->SetFontSize(9 * scale);
    const InkBox box = Ink(Frame(), 128);
    EXPECT_EQ(box.width(), 5 * scale) << scale;
    EXPECT_EQ(box.height(), 7 * scale) << scale;
    // The cell is centred, not the glyph. Its spare column on the right puts the ink half a glyph
    // pixel to the left, and the tolerance covers rounding to whole pixels.
    EXPECT_NEAR((box.left + box.right) / 2.0, 100 - 0.5 * scale, 1.0) << scale;
  }
  // Between those sizes the edges are partly covered rather than dropped.
  text->SetFontSize(13);
  const auto frame = Frame();
  int partial = 0;
  for (const Color32& p : frame)
    if (p.r > 0 && p.r < 255) ++partial;
  EXPECT_GT(partial, 0);

  text->SetFontSize(9);
  text->SetText("HH\nH");
  text->SetAlignment(engine::TextAnchor::UpperRight);
  const InkBox right = Ink(Frame(), 128);
  // The element spans x 10 to 190 and y 10 to 90, so its last column is 189 and its top row 89.
  // Both are spacing, which leaves the outermost ink at 188 and 88.
  EXPECT_EQ(right.right, 190 - 2);  // the cell's spacing column sits right of the last glyph
  EXPECT_EQ(right.top, 90 - 2);     // and its gap row above it
  // One full line step of 9 pixels plus the 7 inked rows of the other line.
  EXPECT_EQ(right.height(), 9 + 7);
  // The widest line counts, two cells of 6 pixels, and the height is two lines of 9. Spacing is
  // included in both.
  EXPECT_FLOAT_EQ(text->preferredWidth(), 12.0f);
  EXPECT_FLOAT_EQ(text->preferredHeight(), 18.0f);

  // Characters the font lacks show as '?', one per UTF-8 sequence.
  text->SetText("\xC3\xA9");
  // The two bytes form one sequence, so the ink must be as wide as a single '?' and not two.
  const auto unknown = Ink(Frame(), 128);
  text->SetText("?");
  const auto question = Ink(Frame(), 128);
  EXPECT_EQ(unknown.left, question.left);
  EXPECT_EQ(unknown.width(), question.width());
}

TEST_F(UITest, AButtonClicksWhenPressedAndReleasedOnIt) {
  auto image = Element<engine::Image>("button", {50, 50}, {40, 20});
  auto button = image->gameObject()->AddComponent<engine::Button>();
  // The label is a child of the button at offset zero and as large as it, so it covers the whole
  // button.
  auto label = Element<engine::Text>("label", {0, 0}, {40, 20}, {0.5f, 0.5f}, image->gameObject().get());
  label->SetText("Go");
  int clicks = 0;
  button->onClick()->AddListener([&] { ++clicks; });
  Click({50, 50}, {55, 52});  // on the label: the press reaches the button below it
  EXPECT_EQ(clicks, 1);
  Click({50, 50}, {150, 50});  // released off the button
  EXPECT_EQ(clicks, 1);
  Click({150, 50}, {50, 50});  // pressed off it
  EXPECT_EQ(clicks, 1);
  // A button that is not interactable ignores even a full press and release on it.
  button->SetInteractable(false);
  Click({50, 50}, {50, 50});
  EXPECT_EQ(clicks, 1);
  button->SetInteractable(true);

  // Held, the button's image is darkened; released, it is not.
  image->SetColor(Color::white());
  ASSERT_TRUE(engine::Input::Send(InputEvent::Pointer(InputEventKind::PointerDown, {50, 50})));
  player.RunFrame();
  // Pixel (35, 45) is near the lower left corner of the button, which spans x 30 to 70 and y 40 to
  // 60. White shows there as 199 of 255, about 0.78 of full brightness.
  EXPECT_EQ(Frame()[45 * kWidth + 35].r, 199);
  ASSERT_TRUE(engine::Input::Send(InputEvent::Pointer(InputEventKind::PointerUp, {50, 50})));
  player.RunFrame();
  EXPECT_EQ(Frame()[45 * kWidth + 35].r, 255);
  // A press held over a frame and then released is still one click. It is the second in total, as
  // the failed attempts added none.
  EXPECT_EQ(clicks, 2);
}

TEST_F(UITest, ASliderTakesItsValueFromWhereItIsPressedAndDragged) {
  auto background = Element<engine::Image>("slider", {100, 50}, {100, 10});
  auto slider = background->gameObject()->AddComponent<engine::Slider>();
  // With its pivot on its left edge and an offset of −50, the fill starts at the slider's left
  // end, x = 50, and grows to the right when scaled.
  auto fill = Element<engine::Image>("fill", {-50, 0}, {100, 10}, {0.0f, 0.5f}, background->gameObject().get());
  // The fill lies over the background, so it is taken out of the pointer's hit test and presses go
  // to the slider's own image.
  fill->SetRaycastTarget(false);
  slider->SetFillRect(fill->gameObject());
  slider->SetMinValue(0);
  slider->SetMaxValue(10);
  std::vector<float> seen;
  // Added after the range is set, so only changes from here on are recorded.
  slider->onValueChanged()->AddListener([&](float v) { seen.push_back(v); });

  ASSERT_TRUE(engine::Input::Send(InputEvent::Pointer(InputEventKind::PointerDown, {125, 50})));
  player.RunFrame();
  // The slider spans x 50 to 150, so a press at 125 is (125 − 50) / 100 = 0.75 of the range 0 to
  // 10. The fill's x scale takes the same fraction.
  EXPECT_FLOAT_EQ(slider->value(), 7.5f);
  EXPECT_FLOAT_EQ(fill->transform()->localScale().x, 0.75f);
  // Dragged beyond the end, the value stops at the maximum.
  ASSERT_TRUE(engine::Input::Send(InputEvent::Pointer(InputEventKind::PointerMove, {190, 80})));
  // The pointer is now above the bar as well as past its end, yet the drag goes on: once pressed,
  // the slider follows the pointer. The raw fraction would be 1.4 and is held to 1.
  ASSERT_TRUE(engine::Input::Send(InputEvent::Pointer(InputEventKind::PointerUp, {190, 80})));
  player.RunFrame();
  EXPECT_FLOAT_EQ(slider->value(), 10.0f);
  slider->SetWholeNumbers(true);
  slider->SetValue(3.4f);
  EXPECT_FLOAT_EQ(slider->value(), 3.0f);
  // NaN is ignored: the value stays at 3 and the listener is not called.
  slider->SetValue(std::nanf(""));
  EXPECT_FLOAT_EQ(slider->value(), 3.0f);
  // One entry for each real change. Turning on whole numbers adds none, because 10 is already
  // whole.
  EXPECT_THAT(seen, ::testing::ElementsAre(7.5f, 10.0f, 3.0f));
}

TEST_F(UITest, CanvasesDrawAndTakeThePointerByTheirSortingOrder) {
  auto low = Element<engine::Image>("low", {50, 50}, {40, 40});
  low->SetColor(Color::red());
  auto top_canvas = GameObject::Create("Top")->AddComponent<engine::Canvas>();
  top_canvas->SetSortingOrder(5);
  // Built by hand because Element places things on the fixture's canvas unless given a parent
  // object.
  auto high_go = GameObject::Create("high");
  high_go->transform()->SetParent(top_canvas->transform());
  high_go->transform()->SetLocalPosition({50, 50, 0});
  engine::RectTransform::Of(high_go.get())->SetSizeDelta({20, 20});
  auto high = high_go->AddComponent<engine::Image>();
  high->SetColor(Color::blue());
  EXPECT_EQ(Frame()[50 * kWidth + 50], (Color32{0, 0, 255, 255}));
  // Hits lists the topmost element first, so its front must agree with the colour seen at the same
  // pixel.
  EXPECT_EQ(engine::UICompositor::Hits({50, 50}).front(), high);
  top_canvas->SetSortingOrder(-1);  // now below the first one
  EXPECT_EQ(Frame()[50 * kWidth + 50], (Color32{255, 0, 0, 255}));
  EXPECT_EQ(engine::UICompositor::Hits({50, 50}).front(), low);
  // Elements off an enabled canvas draw nothing.
  canvas->SetEnabled(false);
  top_canvas->SetEnabled(false);
  EXPECT_TRUE(engine::UICompositor::DrawOrder().empty());
}

}  // namespace
}  // namespace orv::test
