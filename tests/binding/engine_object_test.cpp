/*
 * Checks how objects derived from engine::Object behave in Lua: which class they arrive as, which
 * inherited members they offer, and what happens once they are destroyed. The fixture registers a
 * chain of classes without declaring bases, plus functions that pass objects through base pointers
 * and references. The tests destroy objects from scripts and from C++ and expect a clear error on
 * later member access, while passing a destroyed object on stays allowed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/object.h"
#include "lua_test.h"

namespace binding::test {
namespace {

using orv::test::LuaTest;

// Counts its calls in a public field, so that a change made by a script can be read back through
// C++.
class Thing : public engine::Object {
  ENGINE_OBJECT_TYPE(Thing, engine::Object, "Test.Thing")
 public:
  using engine::Object::Object;
  int Poke() { return ++pokes; }
  int pokes = 0;
};

class Gadget : public Thing {
  ENGINE_OBJECT_TYPE(Gadget, Thing, "Test.Gadget")
 public:
  using Thing::Thing;
  std::string Beep() const { return "beep " + GetName(); }
};

// Registered under no class of its own: reaches Lua as its registered base.
class Widget : public Gadget {
  ENGINE_OBJECT_TYPE(Widget, Gadget, "Test.Widget")
 public:
  using Gadget::Gadget;
};

class EngineObjectTest : public LuaTest {
 protected:
  // No Base call appears here, so the inherited members the tests use must come from the types'
  // own ENGINE_OBJECT_TYPE declarations.
  EngineObjectTest() {
    Namespace engine_ns(env_, "Engine");
    engine_ns.Class<engine::Object>("Object")
        .Property("name", &engine::Object::GetName, &engine::Object::SetName)
        .Method("GetName", &engine::Object::GetName)
        .Method("DestroyImmediate", &engine::Object::DestroyImmediate);
    engine_ns.Class<Thing>("Thing")
        .Constructor<std::string>()
        .Method("Poke", &Thing::Poke)
        .Field("pokes", &Thing::pokes);
    engine_ns.Class<Gadget>("Gadget").Constructor<std::string>().Method("Beep", &Gadget::Beep);
    // The static return type is the root class, so the binding has to find the real class from the
    // object itself.
    engine_ns.Function("AsObject", [](std::shared_ptr<engine::Object> o) { return o; });
    engine_ns.Function("MakeWidget", []() -> std::shared_ptr<engine::Object> { return std::make_shared<Widget>("w"); });
    engine_ns.Function("Pokes", [](Thing& t) { return t.pokes; });
    // Hands the callback a plain reference, although the object is owned by a shared_ptr.
    engine_ns.Function("Visit",
                       [](const std::function<std::string(Thing&)>& f, std::shared_ptr<Thing> t) { return f(*t); });
    engine_ns.Function("IsNull", [](const std::shared_ptr<engine::Object>& o) { return engine::IsNull(o); });
  }
};

TEST_F(EngineObjectTest, BaseMembersAreReachableWithoutDeclaringTheBase) {
  // The name is set through the root class's property, and Beep then reads it through GetName.
  Run("g = Engine.Gadget('g1') g.name = 'renamed'");
  EXPECT_EQ(Eval<std::string>("g:Beep()"), "beep renamed");
  EXPECT_EQ(Eval<int>("g:Poke()"), 1);
  EXPECT_EQ(Eval<std::string>("g:GetName()"), "renamed");
  // Reads the counter through a Thing reference, which shows that Poke changed this same object.
  EXPECT_EQ(Eval<int>("Engine.Pokes(g)"), 1);
}

TEST_F(EngineObjectTest, ObjectsReturnedAsBasePointersArriveAsTheirMostDerivedClass) {
  Run("g = Engine.Gadget('g1')");
  EXPECT_EQ(Eval<std::string>("Engine.AsObject(g):Beep()"), "beep g1");
  EXPECT_TRUE(Eval<bool>("rawequal(Engine.AsObject(g), g)"));
  // Widget has no class of its own here: the nearest registered one serves.
  EXPECT_EQ(Eval<std::string>("Engine.MakeWidget():Beep()"), "beep w");
  // The text shows the registered class, Gadget, with the object's own name.
  EXPECT_EQ(Eval<std::string>("tostring(Engine.MakeWidget())"), "Gadget 'w'");
}

TEST_F(EngineObjectTest, DestroyedObjectsRaiseClearErrorsOnEveryUse) {
  Run("t = Engine.Thing('t1') t:DestroyImmediate()");
  // The message says whether the member was called, read or written. Even an unknown member raises
  // an error on a destroyed object, not the nil that a live bound object gives.
  const struct {
    const char* code;
    const char* error;
  } cases[] = {
      {"t:Poke()", "test:1: attempt to use a destroyed Thing (calling 'Poke')"},
      {"t:GetName()", "test:1: attempt to use a destroyed Thing (calling 'GetName')"},
      {"return t.pokes", "test:1: attempt to use a destroyed Thing (reading 'pokes')"},
      {"return t.name", "test:1: attempt to use a destroyed Thing (reading 'name')"},
      {"t.pokes = 2", "test:1: attempt to use a destroyed Thing (writing 'pokes')"},
      {"return t.unknown", "test:1: attempt to use a destroyed Thing (reading 'unknown')"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.code), c.error) << c.code;
  // Passing one on is allowed: C++ applies the engine's null test itself.
  EXPECT_TRUE(Eval<bool>("Engine.IsNull(t)"));
  // Converting to text still works after destruction and keeps the name, which helps when logging.
  EXPECT_EQ(Eval<std::string>("tostring(t)"), "Thing 't1' (destroyed)");
}

TEST_F(EngineObjectTest, ObjectsDestroyedFromCppAreCaughtToo) {
  // The object is made and destroyed by C++ while the script keeps g, so the check has to happen
  // at the moment of use.
  auto gadget = std::make_shared<Gadget>("g2");
  env_->Globals().Set("g", gadget);
  EXPECT_EQ(Eval<std::string>("g:Beep()"), "beep g2");
  gadget->DestroyImmediate();
  EXPECT_EQ(ErrorOf("g:Beep()"), "test:1: attempt to use a destroyed Gadget (calling 'Beep')");
}

TEST_F(EngineObjectTest, CallbacksReceiveEngineObjectsByReference) {
  Run("t = Engine.Thing('seen')");
  // x must be the very value the script holds in t, not a second wrapper around the same object.
  EXPECT_EQ(Eval<std::string>("Engine.Visit(function(x) return x:GetName() .. ' ' .. tostring(rawequal(x, t)) end, t)"),
            "seen true");
}

TEST_F(EngineObjectTest, WrongObjectsAreRejected) {
  Run("o = Engine.Thing('plain')");
  // Calling through the class table allows any self to be passed. A Gadget serves as a Thing, but
  // a Thing does not serve as a Gadget.
  EXPECT_EQ(ErrorOf("Engine.Gadget.Beep(o)"), "test:1: calling 'Beep' on bad self (Gadget expected, got Thing)");
  EXPECT_EQ(ErrorOf("Engine.Pokes({})"), "test:1: bad argument #1 to 'Pokes' (Thing expected, got table)");
}

}  // namespace
}  // namespace binding::test
