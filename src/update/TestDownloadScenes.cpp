/*
 * Builds the two diagnostic scenes in code out of small helpers: Canvas makes the root with
 * backdrop and title, Element places a child, and Label, MakeButton and MakeBar build the controls
 * from it. A builder adds the screen component to an inactive holder, makes the controls, fills
 * the screen's fields and activates the holder last. The button handlers hold the screen weakly,
 * and the returned struct hands the caller the screen, the buttons with their centres and the
 * bars.
 */
#include "update/TestDownloadScenes.h"

#include "engine/application.h"
#include "engine/game_object.h"
#include "engine/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector2;

constexpr float kBarWidth = 600.0f, kBarHeight = 22.0f;
constexpr Color kTrack{0.15f, 0.15f, 0.18f, 1.0f}, kFill{0.2f, 0.65f, 0.3f, 1.0f}, kButton{0.25f, 0.35f, 0.6f, 1.0f};

// The pivot is the point of the rectangle that lands on `at`, given as a share of its size: {0.5,
// 0.5} is the centre, {0, 0.5} the middle of the left edge. `at` is relative to the parent.
std::shared_ptr<GameObject> Element(const std::string& name, const std::shared_ptr<GameObject>& parent, Vector2 at,
                                    Vector2 size, Vector2 pivot = {0.5f, 0.5f}) {
  auto go = GameObject::Create(name);
  go->transform()->SetParent(parent->transform(), false);
  go->transform()->SetLocalPosition({at.x, at.y, 0.0f});
  auto rect = engine::RectTransform::Of(go.get());
  rect->SetSizeDelta(size);
  rect->SetPivot(pivot);
  return go;
}

std::shared_ptr<engine::Text> Label(const std::shared_ptr<GameObject>& parent, const std::string& text, Vector2 size,
                                    int fontSize, Vector2 pivot = {0.5f, 0.5f}) {
  // Placed at the parent's origin, so it covers the parent only when both have the same size and
  // pivot; MakeBar passes the bar's left pivot for this reason.
  auto label = Element("Label", parent, {0.0f, 0.0f}, size, pivot)->AddComponent<engine::Text>();
  label->SetText(text);
  label->SetFontSize(fontSize);
  label->SetAlignment(engine::TextAnchor::MiddleCenter);
  label->SetRaycastTarget(false);
  return label;
}

std::shared_ptr<GameObject> Canvas(const std::string& title) {
  auto canvas = GameObject::Create("TestDownloadCanvas");
  canvas->AddComponent<engine::Canvas>();
  const auto width = static_cast<float>(engine::Screen::width()), height = static_cast<float>(engine::Screen::height());
  // Positions count from the lower-left corner with y going up. The backdrop starts there with
  // pivot {0, 0}, while the title hangs by its upper-left corner 20 pixels below the top edge.
  auto backdrop = Element("Backdrop", canvas, {0.0f, 0.0f}, {width, height}, {0.0f, 0.0f});
  auto image = backdrop->AddComponent<engine::Image>();
  image->SetColor({0.08f, 0.09f, 0.11f, 1.0f});
  image->SetRaycastTarget(false);
  auto heading = Element("Title", canvas, {20.0f, height - 20.0f}, {860.0f, 30.0f}, {0.0f, 1.0f});
  auto text = heading->AddComponent<engine::Text>();
  text->SetText(title);
  text->SetFontSize(27);
  return canvas;
}

template <class Handler>
TestDownloadButton MakeButton(const std::shared_ptr<GameObject>& canvas, const std::string& text, Vector2 center,
                              Handler handler) {
  auto go = Element(text, canvas, center, {190.0f, 40.0f});
  go->AddComponent<engine::Image>()->SetColor(kButton);
  Label(go, text, {190.0f, 40.0f}, 18);
  auto button = go->AddComponent<engine::Button>();
  button->onClick()->AddListener(std::move(handler));
  // Element's default pivot is the middle, so the position given is also the centre, the point to
  // press.
  return {button, center};
}

std::shared_ptr<TestDownloadProgressBar> MakeBar(const std::shared_ptr<GameObject>& canvas, const std::string& name,
                                                 Vector2 left, float width) {
  auto track = Element(name, canvas, left, {width, kBarHeight}, {0.0f, 0.5f});
  track->AddComponent<engine::Image>()->SetColor(kTrack);
  // Same size and left pivot as the track, so scaling x makes the fill grow rightwards from the
  // left edge: at 0.5 a bar 600 wide is filled for 300.
  auto fill = Element("Content", track, {0.0f, 0.0f}, {width, kBarHeight}, {0.0f, 0.5f});
  auto content = fill->AddComponent<engine::Image>();
  content->SetColor(kFill);
  content->SetRaycastTarget(false);
  // Emptied by hand: m_Progress is 0 from the start, so SetProgress(0) would be ignored as
  // unchanged and the fill would stay at full width.
  fill->transform()->SetLocalScale({0.0f, 1.0f, 1.0f});
  auto bar = track->AddComponent<TestDownloadProgressBar>();
  bar->Content = content;
  // A child of the track and not of the fill, whose scale would squeeze the text as well.
  bar->Text = Label(track, TestDownloadProgressBar::Format(0.0f), {width, kBarHeight}, 18, {0.0f, 0.5f});
  return bar;
}

// Adds `T` to an inactive holder, so its fields are set before it wakes.
template <class T>
std::shared_ptr<T> Screen(const std::shared_ptr<GameObject>& canvas, const char* name) {
  auto holder = GameObject::Create(name);
  holder->SetActive(false);
  holder->transform()->SetParent(canvas->transform(), false);
  return holder->AddComponent<T>();
}

}  // namespace

TestDownloadOneFileScene BuildTestDownloadOneFileScene(const std::string& url, const std::string& md5,
                                                       const std::string& savePath) {
  TestDownloadOneFileScene scene;
  auto canvas = Canvas("TestDownloadOneFile");
  scene.screen = Screen<TestDownloadOneFile>(canvas, "TestDownloadOneFile");
  auto screen = std::weak_ptr<TestDownloadOneFile>(scene.screen);
  // Turns a member handler into a listener that does nothing once the screen is gone.
  auto on = [screen](void (TestDownloadOneFile::*handler)()) {
    return [screen, handler] {
      if (auto s = screen.lock()) ((*s).*handler)();
    };
  };
  scene.download = MakeButton(canvas, "Download", {130.0f, 360.0f}, on(&TestDownloadOneFile::OnDownloadBtnClick));
  scene.wrongUrl =
      MakeButton(canvas, "Wrong URL", {340.0f, 360.0f}, on(&TestDownloadOneFile::OnWrongURLDownloadBtnClick));
  scene.wrongMd5 =
      MakeButton(canvas, "Wrong MD5", {550.0f, 360.0f}, on(&TestDownloadOneFile::OnWrongMD5DownloadBtnClick));
  scene.cancel = MakeButton(canvas, "Cancel", {760.0f, 360.0f}, on(&TestDownloadOneFile::OnCancelBtnClick));
  scene.bar = MakeBar(canvas, "ProgressBar", {150.0f, 250.0f}, kBarWidth);
  scene.screen->DownloadURL = url;
  scene.screen->RIGHT_MD5 = md5;
  // An empty md5 leaves this one empty too, as WrongDigestOf returns it unchanged.
  scene.screen->WRONG_MD5 = TestDownloadOneFile::WrongDigestOf(md5);
  if (!savePath.empty()) scene.screen->SavePath = savePath;
  scene.screen->ProgressBar = scene.bar;
  scene.screen->gameObject()->SetActive(true);
  return scene;
}

TestDownloadMultiFilesScene BuildTestDownloadMultiFilesScene(const std::string& url, const std::string& md5,
                                                             int subBars, const std::string& saveFolder) {
  TestDownloadMultiFilesScene scene;
  auto canvas = Canvas("TestDownloadMultiFiles");
  scene.screen = Screen<TestDownloadMultiFiles>(canvas, "TestDownloadMultiFiles");
  auto screen = std::weak_ptr<TestDownloadMultiFiles>(scene.screen);
  scene.download = MakeButton(canvas, "Download", {340.0f, 400.0f}, [screen] {
    if (auto s = screen.lock()) s->OnDownloadBtnClick();
  });
  scene.cancel = MakeButton(canvas, "Cancel", {560.0f, 400.0f}, [screen] {
    if (auto s = screen.lock()) s->OnCancelBtnClick();
  });
  scene.mainBar = MakeBar(canvas, "MainProgressBar", {150.0f, 330.0f}, kBarWidth);
  // Each bar lies 36 below the one before: the first three are at y 280, 244 and 208, and at a
  // height of 22 they leave gaps of 14.
  for (int i = 0; i < subBars; ++i)
    scene.subBars.push_back(
        MakeBar(canvas, "SubProgressBar" + std::to_string(i), {150.0f, 280.0f - 36.0f * i}, kBarWidth));
  scene.screen->SampleURL = url;
  scene.screen->SampleMD5 = md5;
  scene.screen->AppName = engine::Application::productName();
  if (!saveFolder.empty()) scene.screen->SaveFolder = saveFolder;
  scene.screen->MainProgressBar = scene.mainBar;
  scene.screen->SubProgressBars = scene.subBars;
  // Has to come last: waking runs OnEnable, which builds the 30 entries from the URL, digest,
  // folder and app name and counts the sub-bars. Any earlier, it would plan files with an empty
  // URL, keep that plan, and take no task at all.
  scene.screen->gameObject()->SetActive(true);
  return scene;
}
