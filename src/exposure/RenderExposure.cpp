// The ball renderer for scripts: the engine's textures and sprites in the
// table "Engine", and in "Billiards" the ball views, the colour data, the
// painter's helpers of BilliardsTool and TableData's view settings. The
// simulation's side of TableData, LogicalBall and BilliardsTool is
// registered elsewhere; registering a class again adds these members to it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "billiards/BilliardsTool.h"
#include "billiards/LogicalBall.h"
#include "billiards/Matrix3D.h"
#include "billiards/TableData.h"
#include "billiards/render/BallData.h"
#include "billiards/render/VisualBall.h"
#include "binding/lua_error.h"
#include "binding/namespace.h"
#include "engine/color32.h"
#include "engine/rect.h"
#include "engine/sprite.h"
#include "engine/sprite_renderer.h"
#include "engine/texture2d.h"
#include "engine/vector2.h"
#include "exposure/ComponentTypes.h"
#include "exposure/Exposure.h"
#include "exposure/ObjectField.h"

namespace exposure {
namespace {

using engine::Color32;
using engine::Texture2D;
using Pixels = std::vector<Color32>;
using PixelList = std::shared_ptr<Pixels>;

// Binds the engine's picture types from the colour up to the renderer. Pixels travel as a shared
// list: a script can edit the list in place and hand the same one back, with no copy made on the
// way into C++.
void RegisterTextures(const binding::Namespace& ns) {
  ns.Class<Color32>("Color32")
      .Constructor<>()
      .Constructor([](std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return Color32(r, g, b, a); })
      .Field("r", &Color32::r)
      .Field("g", &Color32::g)
      .Field("b", &Color32::b)
      .Field("a", &Color32::a);
  ns.Class<engine::Rect>("Rect")
      .Constructor<>()
      .Constructor<float, float, float, float>()
      .Field("x", &engine::Rect::x)
      .Field("y", &engine::Rect::y)
      .Field("width", &engine::Rect::width)
      .Field("height", &engine::Rect::height);

  // Made as a shared object because sprites and ball views hold on to the same texture as the
  // script. The list from GetPixels32 is separate from the texture, so edits to it have no effect
  // until SetPixels32 is called. Apply without an argument is the same as Apply(true), which also
  // updates the mipmaps.
  ns.Class<Texture2D>("Texture2D")
      .Constructor([](int width, int height) { return std::make_shared<Texture2D>(width, height); })
      .Property("width", &Texture2D::width)
      .Property("height", &Texture2D::height)
      // Bottom row first; a new list each call.
      .Method("GetPixels32", [](Texture2D& t) { return std::make_shared<Pixels>(t.GetPixels32()); })
      .Method("SetPixels32",
              [](Texture2D& t, const PixelList& pixels) {
                // A nil argument arrives as a null pointer, which the next line would dereference.
                if (!pixels) throw binding::ScriptError("SetPixels32: no pixels");
                t.SetPixels32(*pixels);
              })
      .Method("GetPixel", [](Texture2D& t, int x, int y) { return t.GetPixel32(x, y); })
      .Method("SetPixel", [](Texture2D& t, int x, int y, Color32 c) { t.SetPixel32(x, y, c); })
      .Method("Apply", [](Texture2D& t) { t.Apply(true); })
      .Method("Apply", [](Texture2D& t, bool updateMipmaps) { t.Apply(updateMipmaps); })
      .Method("EncodeToPNG", [](Texture2D& t) { return t.EncodeToPNG(); })
      .Method("LoadImage", [](Texture2D& t, std::vector<std::uint8_t> png) { return t.LoadImage(png); });

  // Two forms of Create, told apart by the fourth argument. Without it the engine's shorter
  // overload is called, so the pixels per unit are the engine's choice and not one made here.
  ns.Class<engine::Sprite>("Sprite")
      .StaticFunction("Create",
                      [](std::shared_ptr<Texture2D> texture, engine::Rect rect, engine::Vector2 pivot) {
                        return engine::Sprite::Create(std::move(texture), rect, pivot);
                      })
      .StaticFunction("Create", [](std::shared_ptr<Texture2D> texture, engine::Rect rect, engine::Vector2 pivot,
                                   float ppu) { return engine::Sprite::Create(std::move(texture), rect, pivot, ppu); })
      .Property("texture", [](engine::Sprite& s) { return s.texture(); })
      .Property("pixelsPerUnit", &engine::Sprite::pixelsPerUnit);

  // Setting sprite to nil is not refused: the null goes on to SetSprite. This differs from the
  // fields bound with ObjectField further down.
  auto renderer = ns.Class<engine::SpriteRenderer>("SpriteRenderer");
  renderer
      .Property(
          "sprite", [](engine::SpriteRenderer& r) { return r.sprite(); },
          [](engine::SpriteRenderer& r, std::shared_ptr<engine::Sprite> s) { r.SetSprite(std::move(s)); })
      .Property("sortingOrder", &engine::SpriteRenderer::sortingOrder,
                [](engine::SpriteRenderer& r, int order) { r.SetSortingOrder(order); });
  // Stores the engine's full type name on the class table under kTypeNameField, so that the type
  // can be identified from the table a script passes.
  renderer.Constant(std::string(kTypeNameField), std::string(engine::SpriteRenderer::StaticType().full_name));
  // Takes neither the namespace nor the environment, and runs again for each environment that is
  // set up.
  RegisterComponentType<engine::SpriteRenderer>(true);
}

// BallData.colors as scripts see it: a live view of the eight colours.
struct BallColors {};

// Checks an index from a script and converts it for the array. Indexes start at 0, not at Lua's
// usual 1: with eight colours 0 to 7 pass, while 8 raises "colour index 8 out of range (8
// colours)".
std::size_t ColorIndex(lua_Integer index) {
  // The size is made signed so that the comparison works for negative indexes. Compared as
  // unsigned, -1 would turn into a huge number.
  const auto count = static_cast<lua_Integer>(Billiards::BallData::colors.size());
  if (index < 0 || index >= count)
    throw binding::ScriptError("colour index " + std::to_string(index) + " out of range (" + std::to_string(count) +
                               " colours)");
  return static_cast<std::size_t>(index);
}

// Binds the view side of the billiards classes. Pixel lists may arrive as nil and are checked in
// each wrapper, because the C++ functions take references.
void RegisterBallViews(const binding::Namespace& ns) {
  using Billiards::BallData;
  using Billiards::BilliardsTool;
  using Billiards::TableData;
  using Billiards::VisualBall;

  // StaticField is given the address of each variable and not its value, so scripts see the
  // current setting and not the one at registration. These are static members, shared by all
  // tables and balls.
  ns.Class<TableData>("TableData")
      .StaticField("ScaleX", &TableData::ScaleX)
      .StaticField("ScaleY", &TableData::ScaleY)
      .StaticField("BallData_BallMaskTextureClass", &TableData::BallData_BallMaskTextureClass)
      .StaticField("BallData_ballNumberClass", &TableData::BallData_ballNumberClass)
      .StaticField("HighlightClass", &TableData::HighlightClass)
      .StaticField("ShadowBitmapClass", &TableData::ShadowBitmapClass)
      .StaticField("BallLayer", &TableData::BallLayer)
      .StaticField("Ball_Layer", &TableData::Ball_Layer)
      .StaticField("Cue_Layer", &TableData::Cue_Layer)
      .StaticField("Shadow_Layer", &TableData::Shadow_Layer)
      .StaticField("Hight_Light_Layer", &TableData::Hight_Light_Layer)
      .StaticField("Aim_Layer", &TableData::Aim_Layer)
      .StaticFunction("ScreenToLogic", &TableData::ScreenToLogic)
      .StaticFunction("LogicToScreen", &TableData::LogicToScreen);

  // Adds the link from a ball to its view; VisualBall's logicalBall leads back the other way.
  ns.Class<Billiards::LogicalBall>("LogicalBall")
      .Field("visualBall", &Billiards::LogicalBall::visualBall)
      .Method("UpdateVisualBall", &Billiards::LogicalBall::UpdateVisualBall);

  // The object itself is empty. Reads and writes go straight to the static array BallData::colors,
  // so a change made through one BallColors shows in every other and in the C++ code that reads
  // the array. ListMetamethods is given the name of the Count property above, so the two must be
  // renamed together.
  ns.Class<BallColors>("BallColors")
      .Property("Count", [](BallColors&) { return static_cast<lua_Integer>(BallData::colors.size()); })
      .Indexer([](BallColors&, lua_Integer i) { return BallData::colors[ColorIndex(i)]; },
               [](BallColors&, lua_Integer i, std::uint32_t color) { BallData::colors[ColorIndex(i)] = color; })
      .ListMetamethods("Count");

  // Each read of colors makes a new BallColors, but all of them show the same array. GetBallData
  // wraps its pixels in a new list, so a script may change the result without touching BallData.
  // GetColor32 returns nothing: it writes the unpacked colour into the Color32 passed in, so the
  // script must keep that object to see the result.
  ns.Class<BallData>("BallData")
      .StaticField("backColor", &BallData::backColor)
      .Constant("BLACK", BallData::BLACK)
      .StaticProperty("colors", [] { return std::make_shared<BallColors>(); })
      .StaticFunction("GetBallData", [](int number) { return std::make_shared<Pixels>(BallData::GetBallData(number)); })
      .StaticFunction("GetPixelIndex", &BallData::GetPixelIndex)
      .StaticFunction("GetUintColor32", [](const Color32& c) { return BallData::GetUintColor32(c); })
      .StaticFunction("GetColor32", [](Color32& c, std::uint32_t packed) { BallData::GetColor32(c, packed); });

  // Kept in a variable because ObjectField needs the builder again after the chain of plain
  // members.
  auto visual = ns.Class<VisualBall>("VisualBall");
  // The view refers to its ball weakly, so logicalBall gives nil once the ball is gone, and a
  // script that holds only the view does not keep the ball alive. RenderBall has two forms: one
  // takes the logical ball, the other takes source and target pixels, a rotation and offsets
  // directly.
  visual.Constructor([](std::shared_ptr<Billiards::LogicalBall> logic) { return std::make_shared<VisualBall>(logic); })
      .Property("logicalBall", [](VisualBall& v) { return v.logicalBall.lock(); })
      .Field("view", &VisualBall::view)
      .Field("shadowView", &VisualBall::shadowView)
      .Field("hightLightView", &VisualBall::hightLightView)
      .Field("_sourceWidth", &VisualBall::_sourceWidth)
      .Field("_sourceHeight", &VisualBall::_sourceHeight)
      .Field("_alphaParent", &VisualBall::_alphaParent)
      .Field("_radiusX2", &VisualBall::_radiusX2)
      .Field("_radius", &VisualBall::_radius)
      .Field("_alphaValue", &VisualBall::_alphaValue)
      .Method("RenderBall", [](VisualBall& v, Billiards::LogicalBall& logic) { v.RenderBall(logic); })
      .Method("RenderBall", [](VisualBall& v, const PixelList& source, const PixelList& target,
                               const Billiards::Matrix3D& rotation, double xOffset, double yOffset) {
        // Either list may be nil when it comes from a script. Both are checked before the call,
        // since both are dereferenced for it.
        if (!source || !target) throw binding::ScriptError("RenderBall: no pixels");
        v.RenderBall(*source, *target, rotation, xOffset, yOffset);
      });
  // The painter reads these on every call.
  ObjectField(visual, "_ballData", &VisualBall::_ballData, "List");
  // Scripts may edit the list in place or put another list in the field, but never nil.
  ObjectField(visual, "_ballRender", &VisualBall::_ballRender, "List");
  // The last argument is only the type name for the error text: setting nil raises "Texture2D
  // expected, got nil" together with the field's name.
  ObjectField(visual, "texture2D", &VisualBall::texture2D, "Texture2D");

  // Helpers the painter uses, callable on their own. CalcRenderBall takes 17 arguments by
  // position, and the rotation's terms go from n23 straight to n33: there is no n31 or n32 to
  // pass. The radius and its square are separate arguments, and nothing here checks that they
  // agree.
  ns.Class<BilliardsTool>("BilliardsTool")
      .StaticFunction("CalcRenderBall",
                      [](const PixelList& source, Texture2D& target, int srcWidth, int srcHeight, int width, int height,
                         double radius, double radiusSquared, double alphaValue, double alphaParent, double n11,
                         double n12, double n13, double n21, double n22, double n23, double n33) {
                        // Only the source list is checked here. The target is bound as a
                        // reference, so it has no null pointer to test.
                        if (!source) throw binding::ScriptError("CalcRenderBall: no source pixels");
                        BilliardsTool::CalcRenderBall(*source, target, srcWidth, srcHeight, width, height, radius,
                                                      radiusSquared, alphaValue, alphaParent, n11, n12, n13, n21, n22,
                                                      n23, n33);
                      })
      .StaticFunction("SetColor32Array",
                      [](const PixelList& buffer, std::vector<std::uint32_t> table, std::int32_t len) {
                        // The buffer is the script's own list and is changed in place, whereas the
                        // table of packed colours is taken by value. The length is passed on as
                        // given, without a comparison with either size here.
                        if (!buffer) throw binding::ScriptError("SetColor32Array: no buffer");
                        BilliardsTool::SetColor32Array(*buffer, table, len);
                      })
      .StaticFunction("Color32ToUint", [](const Color32& c) { return BilliardsTool::Color32ToUint(c); })
      .StaticFunction("CalcPixelIndex", &BilliardsTool::CalcPixelIndex)
      .StaticFunction("SaveToPNG",
                      [](std::string path, Texture2D& texture) { return BilliardsTool::SaveToPNG(path, texture); });
}

}  // namespace

// Separate from the billiards entry because the engine's types live in their own table. The views
// below take and return these types, so scripts that use them need both registrations.
void RegisterEngineRendering(const Env& env) { RegisterTextures(binding::Namespace(env, "Engine")); }

// Opens the same "Billiards" table that the simulation's classes use, so a script finds both sides
// of TableData, LogicalBall and BilliardsTool under one name.
void RegisterBilliardsRendering(const Env& env) { RegisterBallViews(binding::Namespace(env, "Billiards")); }

}  // namespace exposure
