// Pointer and key input through the player: the camera's conversions, the
// renderers' bounds the hit test uses, and which handler each event reaches.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/camera.h"
#include "engine/event_system.h"
#include "engine/input.h"
#include "engine/player.h"
#include "engine/screen.h"
#include "engine/sprite_compositor.h"
#include "engine/sprite_renderer.h"
#include "engine_fixture.h"

namespace orv::test {
namespace {

using engine::Color32;
using engine::GameObject;
using engine::Input;
using engine::InputEvent;
using engine::InputEventKind;
using engine::Vector2;
using engine::Vector3;
using ::testing::ElementsAre;

// The orthographic size is half the visible height, so a size of 5 shows ten units from bottom to
// top.
std::shared_ptr<engine::Camera> MakeCamera(float size, Vector3 position) {
  auto go = GameObject::Create("camera");
  go->SetTag("MainCamera");
  go->transform()->SetPosition(position);
  auto camera = go->AddComponent<engine::Camera>();
  camera->SetOrthographicSize(size);
  camera->SetBackgroundColor(engine::Color::black());
  return camera;
}

// A square sprite of side `units`, centred on its object, all white.
std::shared_ptr<engine::SpriteRenderer> MakeSquare(const std::string& name, float units, Vector3 position,
                                                   int order = 0) {
  auto texture = std::make_shared<engine::Texture2D>(2, 2);
  texture->SetPixels32(std::vector<Color32>(4, Color32{255, 255, 255, 255}));
  texture->Apply();
  auto go = GameObject::Create(name);
  go->transform()->SetPosition(position);
  auto renderer = go->AddComponent<engine::SpriteRenderer>();
  // The last argument is texels per unit. Two texels at 2 / units each give the side asked for:
  // for 4 units it is 0.5 texels a unit, and 2 / 0.5 = 4.
  renderer->SetSprite(engine::Sprite::Create(texture, {0, 0, 2, 2}, {0.5f, 0.5f}, 2.0f / units));
  renderer->SetSortingOrder(order);
  return renderer;
}

// Writes every pointer call it gets as "label:Kind@x,y".
class PointerRecorder : public engine::Behaviour,
                        public engine::IPointerDownHandler,
                        public engine::IPointerUpHandler,
                        public engine::IPointerClickHandler,
                        public engine::IDragHandler {
  ENGINE_OBJECT_TYPE(PointerRecorder, engine::Behaviour, "Test.PointerRecorder")

 public:
  PointerRecorder(Journal journal, std::string label) : journal_(std::move(journal)), label_(std::move(label)) {}
  void OnPointerDown(engine::PointerEventData& e) override { Note("Down", e); }
  void OnPointerUp(engine::PointerEventData& e) override { Note("Up", e); }
  void OnPointerClick(engine::PointerEventData& e) override { Note("Click", e); }
  void OnDrag(engine::PointerEventData& e) override { Note("Drag", e); }

 private:
  // Coordinates are cut to whole pixels, not rounded, so 65.9 would be written as 65. Expected
  // entries need positions that land on whole pixels.
  void Note(const char* kind, const engine::PointerEventData& e) {
    std::string entry = label_;
    entry.append(":").append(kind).append("@");
    entry.append(std::to_string(static_cast<int>(e.position.x))).append(",");
    entry.append(std::to_string(static_cast<int>(e.position.y)));
    journal_->push_back(entry);
  }
  Journal journal_;
  std::string label_;
};

class PointerInputTest : public EngineTest {
 protected:
  // The base set-up runs first, and the screen size is set before any conversion, because the
  // camera's pixel mapping depends on it.
  void SetUp() override {
    EngineTest::SetUp();
    // 100 × 100 pixels showing the square from (−5, −5) to (5, 5): ten pixels a unit.
    engine::Screen::SetResolution(100, 100);
    camera = MakeCamera(5.0f, {0, 0, -10});
  }
  // Puts the event in the queue, where it stays until Frame runs. The tests can therefore line up
  // a whole gesture and have it applied in one frame, in the order sent.
  void Send(InputEventKind kind, float x, float y) { ASSERT_TRUE(Input::Send(InputEvent::Pointer(kind, {x, y}))); }
  // Screen pixels of a world point.
  Vector2 At(float wx, float wy) { return Vector2(camera->WorldToScreenPoint({wx, wy, 0})); }
  void Frame() { player.RunFrame(); }

  std::shared_ptr<engine::Camera> camera;
  engine::Player player;
  Journal journal = MakeJournal();
};

// Screen pixels count from the bottom-left corner, and ten of them make a unit. For (60.5, 45) the
// offset from the centre is (10.5, -5) pixels or (1.05, -0.5) units, which added to the camera's
// (1.5, -2) gives (2.55, -2.5). The screen z is added to the camera's z, so 10 lands on the plane
// z = 0. Converting back must return the starting point.
TEST_F(PointerInputTest, ScreenAndWorldPointsMapAsTheCompositorDrawsThem) {
  camera->transform()->SetPosition({1.5f, -2.0f, -10});
  struct Case {
    Vector3 screen, world;
  } cases[] = {
      {{50, 50, 0}, {1.5f, -2.0f, -10}},   // the centre is the camera's position
      {{0, 0, 10}, {-3.5f, -7.0f, 0}},     // bottom-left corner; z is the distance in front
      {{100, 100, 0}, {6.5f, 3.0f, -10}},  // top-right corner
      {{60.5f, 45, 0}, {2.55f, -2.5f, -10}},
  };
  for (const Case& c : cases) {
    const Vector3 world = camera->ScreenToWorldPoint(c.screen);
    EXPECT_NEAR(world.x, c.world.x, 1e-5);
    EXPECT_NEAR(world.y, c.world.y, 1e-5);
    EXPECT_FLOAT_EQ(world.z, c.world.z);
    const Vector3 back = camera->WorldToScreenPoint(world);
    EXPECT_NEAR(back.x, c.screen.x, 1e-3);
    EXPECT_NEAR(back.y, c.screen.y, 1e-3);
    EXPECT_NEAR(back.z, c.screen.z, 1e-5);
  }
  // A one-pixel sprite placed at a pixel centre's world point lights exactly that pixel.
  auto dot = MakeSquare("dot", 0.1f, camera->ScreenToWorldPoint({37.5f, 81.5f, 10}));
  // Drawing the frame ties the conversion to the compositor: an error of half a pixel in either
  // would light a neighbour or nothing. The background is black, so a red of 255 can come from the
  // sprite alone.
  const auto frame = engine::SpriteCompositor::Render(*camera, 100, 100)->GetPixels32();
  std::vector<int> lit;
  for (int i = 0; i < 100 * 100; ++i)
    if (frame[i].r == 255) lit.push_back(i);
  // Rows are stored bottom first, so the pixel in column 37 of row 81 has index 8137.
  EXPECT_THAT(lit, ElementsAre(81 * 100 + 37));
}

TEST_F(PointerInputTest, SpriteBoundsFollowPivotFlipRotationAndScale) {
  auto texture = std::make_shared<engine::Texture2D>(4, 2);
  auto go = GameObject::Create("bar");
  auto renderer = go->AddComponent<engine::SpriteRenderer>();
  // 4 × 2 texels at 2 a unit, pivot on the left edge: local x 0..2, y −0.5..0.5.
  renderer->SetSprite(engine::Sprite::Create(texture, {0, 0, 4, 2}, {0.0f, 0.5f}, 2.0f));
  struct Case {
    const char* what;
    Vector3 position, euler, scale;
    bool flip_x;
    Vector3 min, max;
  } cases[] = {
      {"plain", {1, 1, 3}, {0, 0, 0}, {1, 1, 1}, false, {1, 0.5f, 3}, {3, 1.5f, 3}},
      {"flipped about the pivot", {1, 1, 3}, {0, 0, 0}, {1, 1, 1}, true, {-1, 0.5f, 3}, {1, 1.5f, 3}},
      {"turned a quarter", {0, 0, 0}, {0, 0, 90}, {1, 1, 1}, false, {-0.5f, 0, 0}, {0.5f, 2, 0}},
      {"scaled", {0, 0, 0}, {0, 0, 0}, {2, 3, 1}, false, {0, -1.5f, 0}, {4, 1.5f, 0}},
  };
  for (const Case& c : cases) {
    // The four settings are written anew for each case, so nothing is left over from the one
    // before.
    go->transform()->SetPosition(c.position);
    go->transform()->SetLocalEulerAngles(c.euler);
    go->transform()->SetLocalScale(c.scale);
    renderer->SetFlipX(c.flip_x);
    const engine::Bounds b = renderer->bounds();
    for (int axis = 0; axis < 3; ++axis) {
      // Copying the members into arrays lets the loop index them by axis and name the failing axis
      // in the message.
      const float got_min[] = {b.min().x, b.min().y, b.min().z}, got_max[] = {b.max().x, b.max().y, b.max().z};
      const float want_min[] = {c.min.x, c.min.y, c.min.z}, want_max[] = {c.max.x, c.max.y, c.max.z};
      EXPECT_NEAR(got_min[axis], want_min[axis], 1e-5) << c.what << " axis " << axis;
      EXPECT_NEAR(got_max[axis], want_max[axis], 1e-5) << c.what << " axis " << axis;
    }
  }
}

// Two kinds of state are checked. GetMouseButtonDown, GetKeyDown and their Up partners are true
// just in the frame that applied the event, while GetMouseButton, GetKey and anyKey stay true from
// press to release.
TEST_F(PointerInputTest, StateFlagsHoldForTheFrameThatAppliedTheEvent) {
  Send(InputEventKind::PointerDown, 10, 20);
  ASSERT_TRUE(Input::Send(InputEvent::Key(InputEventKind::KeyDown, "space")));
  EXPECT_FALSE(Input::GetMouseButton(0));  // queued, not applied before the frame
  Frame();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_FALSE(Input::GetMouseButton(1));
  EXPECT_TRUE(Input::GetKeyDown("space"));
  EXPECT_EQ(Input::mousePosition(), Vector3(10, 20, 0));
  // This frame has no new events, so the press flags drop while the held state and the key remain.
  Frame();
  EXPECT_FALSE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetMouseButton(0));
  EXPECT_FALSE(Input::GetKeyDown("space"));
  EXPECT_TRUE(Input::GetKey("space"));
  EXPECT_TRUE(Input::anyKey());
  Send(InputEventKind::PointerUp, 30, 40);
  ASSERT_TRUE(Input::Send(InputEvent::Key(InputEventKind::KeyUp, "space")));
  Frame();
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_TRUE(Input::GetKeyUp("space"));
  EXPECT_FALSE(Input::anyKey());
  EXPECT_EQ(Input::mousePosition(), Vector3(30, 40, 0));

  // What cannot be an event is refused and never queued.
  EXPECT_FALSE(Input::Send(InputEvent::Pointer(InputEventKind::PointerMove, {std::nanf(""), 0})));
  // Key names are lower case and not empty, and 25 letters are too many. Send returns false for
  // these rather than changing the text to fit.
  EXPECT_FALSE(Input::Send(InputEvent::Key(InputEventKind::KeyDown, "Space")));
  EXPECT_FALSE(Input::Send(InputEvent::Key(InputEventKind::KeyDown, "")));
  EXPECT_FALSE(Input::Send(InputEvent::Key(InputEventKind::KeyDown, std::string(25, 'a'))));
  EXPECT_EQ(Input::PendingCount(), 0u);
}

// In world x the back square covers -2 to 2, the front one 0 to 2 and the child 1.25 to 1.75, so
// the point at 1.5 hits all three. The child has the highest order and is picked, but it has no
// handler, so the press climbs to its parent. The back square lies under the same point and must
// hear nothing.
TEST_F(PointerInputTest, ThePressGoesToTheFrontObjectAndItsNearestHandler) {
  // Two overlapping squares; the front one (higher order) has a child sprite and the handler sits on the parent.
  auto back = MakeSquare("back", 4, {0, 0, 0}, 0);
  back->gameObject()->AddComponent<PointerRecorder>(journal, "back");
  auto front = MakeSquare("front", 2, {1, 0, 0}, 1);
  front->gameObject()->AddComponent<PointerRecorder>(journal, "front");
  auto child = MakeSquare("child", 0.5f, {1.5f, 0, 0}, 2);
  // The child has to keep its world position when it gets a parent. If 1.5 were now read as
  // relative to the parent at 1, the child would sit at 2.5 and the point below would miss it.
  child->transform()->SetParent(front->transform());

  // Ten pixels a unit around the centre (50, 50) put these points at (65, 50) and (35, 50), the
  // positions in the entries below.
  const Vector2 on_child = At(1.5f, 0), on_back_only = At(-1.5f, 0);
  EXPECT_EQ(engine::EventSystem::Raycast(on_child), child->gameObject());
  EXPECT_EQ(engine::EventSystem::RaycastAll(on_child).size(), 3u);
  // Three complete presses go through one frame. Had only the last state counted, the first two
  // clicks would be lost.
  Send(InputEventKind::PointerDown, on_child.x, on_child.y);
  Send(InputEventKind::PointerUp, on_child.x, on_child.y);
  Send(InputEventKind::PointerDown, on_back_only.x, on_back_only.y);
  Send(InputEventKind::PointerUp, on_back_only.x, on_back_only.y);
  const Vector2 outside = At(4.5f, 4.5f);
  Send(InputEventKind::PointerDown, outside.x, outside.y);  // over nothing: no handler
  Send(InputEventKind::PointerUp, outside.x, outside.y);
  Frame();
  EXPECT_THAT(*journal, ElementsAre("front:Down@65,50", "front:Up@65,50", "front:Click@65,50", "back:Down@35,50",
                                    "back:Up@35,50", "back:Click@35,50"));

  // A disabled handler is passed over for the next one up the chain.
  journal->clear();
  // The front object stays visible and is still hit; only its handler is switched off. The search
  // goes on upwards to the holder, which has no sprite, and does not fall through to the back
  // square.
  front->gameObject()->GetComponent<PointerRecorder>()->SetEnabled(false);
  auto holder = GameObject::Create("holder");
  holder->AddComponent<PointerRecorder>(journal, "holder");
  front->transform()->SetParent(holder->transform());
  Send(InputEventKind::PointerDown, on_child.x, on_child.y);
  Send(InputEventKind::PointerUp, on_child.x, on_child.y);
  Frame();
  EXPECT_THAT(*journal, ElementsAre("holder:Down@65,50", "holder:Up@65,50", "holder:Click@65,50"));
}

// On screen the disc covers x from 40 to 60 and the other square 70 to 90. The press on the disc
// ties the gesture to it, so both the drag and the release at (80, 50) go to the disc. The other
// square gets nothing, not even the release on top of it, and no click is sent because press and
// release hit different objects.
TEST_F(PointerInputTest, DragsFollowThePressedObjectAndAClickNeedsTheReleaseOnIt) {
  auto disc = MakeSquare("disc", 2, {0, 0, 0});
  disc->gameObject()->AddComponent<PointerRecorder>(journal, "disc");
  auto other = MakeSquare("other", 2, {3, 0, 0});
  other->gameObject()->AddComponent<PointerRecorder>(journal, "other");
  Send(InputEventKind::PointerMove, 50, 50);  // a move without a press reaches nobody
  Send(InputEventKind::PointerDown, 50, 50);
  // Running a frame here shows that the pressed object is remembered from one frame to the next.
  Frame();
  Send(InputEventKind::PointerMove, 50, 50);  // no movement: no drag
  Send(InputEventKind::PointerMove, 55, 52);
  Frame();
  Send(InputEventKind::PointerMove, 80, 50);  // over the other square: still the disc's drag
  Send(InputEventKind::PointerUp, 80, 50);    // released elsewhere: no click
  Frame();
  EXPECT_THAT(*journal, ElementsAre("disc:Down@50,50", "disc:Drag@55,52", "disc:Drag@80,50", "disc:Up@80,50"));
}

// The exception must stop at the handler: it is logged and counted, and the recorder on an
// unrelated object still gets its Update in the same frame.
TEST_F(PointerInputTest, AHandlerThatThrowsIsLoggedAndTheFrameGoesOn) {
  class Throwing : public engine::Behaviour, public engine::IPointerDownHandler {
    // The name registered here is the one that the log message prints after the hook.
    ENGINE_OBJECT_TYPE(Throwing, engine::Behaviour, "Test.Throwing")

   public:
    void OnPointerDown(engine::PointerEventData&) override { throw std::runtime_error("no aim today"); }
  };
  auto disc = MakeSquare("disc", 2, {0, 0, 0});
  disc->gameObject()->AddComponent<Throwing>();
  // The recorder stamps its entries with the frame number, so the check can ask for the Update of
  // frame 1, the frame in which the handler threw.
  auto recorder = GameObject::Create("frames")->AddComponent<Recorder>(journal, "r", true);
  LogCapture log;
  Send(InputEventKind::PointerDown, 50, 50);
  Frame();
  EXPECT_TRUE(log.Has(engine::LogLevel::Error, "no aim today (in OnPointerDown of Test.Throwing on 'disc')"));
  EXPECT_EQ(engine::Player::UnhandledExceptionCount(), 1u);
  EXPECT_THAT(*journal, ::testing::Contains("r:Update@1"));
}

}  // namespace
}  // namespace orv::test
