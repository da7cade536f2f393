/*
 * Binds a set of small C++ types, functions and events to Lua and checks from both sides that
 * scripts and C++ see the same objects, values and errors. The fixture's constructor makes the
 * registrations, so a test can start with a script at once, and the globals a script sets stay for
 * the later Run, Eval and ErrorOf calls of that test. Several tests fetch a shared_ptr from a
 * script global and compare its fields with what the script wrote. The last two tests make their
 * own environments, because one closes them while an event lives on and the other has to abort.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "binding/engine_event.h"
#include "engine/event.h"
#include "lua_test.h"

namespace binding::test {
namespace {

using orv::test::LuaTest;

using ::testing::HasSubstr;

struct Vec2 {
  Vec2() = default;
  Vec2(double nx, double ny) : x(nx), y(ny) {}
  double x = 0;
  double y = 0;
  // Shared by the whole process, unlike the environment, so a test that changes it must put 2
  // back.
  static double scale;

  void Reset(double nx, double ny) { x = nx, y = ny; }
  void Reset() { x = y = 0; }
  void Scale(double k) { x *= k, y *= k; }
  void Scale(const Vec2& k) { x *= k.x, y *= k.y; }
  double Modulo() const { return std::sqrt(x * x + y * y); }
  std::shared_ptr<Vec2> Clone() const { return std::make_shared<Vec2>(x, y); }
  Vec2& Self() { return *this; }
  // A general C++ exception reaches the script prefixed with the operation's name; the ScriptError
  // below arrives with its bare message.
  void Fail() { throw std::runtime_error("bad vector"); }
  void FailPlainly() { throw ScriptError("plain message"); }
  // The two reference parameters are not passed by the script. They follow the return value as
  // results, so for (3, 4) the call gives true, 5, "len".
  bool TryLength(double& length, std::string& label) const {
    length = Modulo();
    label = "len";
    return length > 0;
  }
  static double Dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
};
double Vec2::scale = 2.0;

// Holds one vector through a shared_ptr and one by value. The embedded velocity has no ownership
// of its own, so a script's reference to it points into the Ball.
struct Ball {
  int number = 0;
  std::shared_ptr<Vec2> position = std::make_shared<Vec2>();
  Vec2 velocity;
  // The const makes the bound field read-only: it is registered with the same Field call as the
  // writable ones.
  const int kind = 7;
};

// Name is virtual so that a call through a Shape reference shows which object really arrived.
struct Shape {
  virtual ~Shape() = default;
  virtual std::string Name() const { return "shape"; }
  int sides = 0;
};
struct Square : Shape {
  std::string Name() const override { return "square"; }
  double side = 1;
};

// A second base first, so the Shape part sits at an offset.
struct Tagged {
  virtual ~Tagged() = default;
  int tag = 5;
};
// Converting to Shape must shift the pointer. Without the shift, sides and the virtual Name would
// be read from the Tagged part.
struct Labeled : Tagged, Shape {
  std::string Name() const override { return "labeled"; }
};

enum class Color { Red = 1, Green = 2 };

// Offers lists in three forms: shared vectors, a vector held by value, and a vector returned by
// value.
struct Rack {
  std::shared_ptr<std::vector<std::shared_ptr<Ball>>> balls = std::make_shared<std::vector<std::shared_ptr<Ball>>>();
  std::shared_ptr<std::vector<double>> weights = std::make_shared<std::vector<double>>();
  std::vector<int> marks;
  std::vector<Vec2> Spots() const { return {Vec2(1, 2), Vec2(3, 4)}; }
};

// A listener list with the shape the engine's events have.
template <class... Args>
struct TestEvent {
  using Listener = std::function<void(Args...)>;
  void AddListener(Listener l) { listeners.push_back(std::move(l)); }
  // Removes the first match and leaves the list unchanged if there is none. std::function has no
  // equality between two functions, so SameListener decides.
  void RemoveListener(const Listener& l) {
    for (auto it = listeners.begin(); it != listeners.end(); ++it)
      if (SameListener(*it, l)) {
        // The erase invalidates the iterator, so the loop has to end here.
        listeners.erase(it);
        return;
      }
  }
  void RemoveAllListeners() { listeners.clear(); }
  void Invoke(Args... args) {
    // Calling from a copy lets a listener add or remove listeners while it runs; the change counts
    // from the next Invoke.
    auto copy = listeners;
    for (auto& l : copy) l(args...);
  }
  std::vector<Listener> listeners;
};
using IndexEvent = TestEvent<int>;

struct Timer {
  std::function<void(double)> on_tick;
  void Fire(double t) {
    // Calling an empty std::function throws, and a script that assigns nil leaves it empty.
    if (on_tick) on_tick(t);
  }
};

// Pairs a script with the full error message it must raise.
struct Case {
  const char* code;
  const char* error;
};

class ClassBindingTest : public LuaTest {
 protected:
  // GoogleTest builds a new fixture object for each test, so these registrations are repeated and
  // no script globals carry over.
  ClassBindingTest() {
    Namespace billiards(env_, "Billiards");
    // The casts choose one overload, since the bare member name would be ambiguous. Registering a
    // name twice adds a candidate, and error messages list candidates in registration order.
    // Modulo is given a getter and no setter, so scripts read it without parentheses and cannot
    // write it.
    billiards.Class<Vec2>("Vec2")
        .Constructor<>()
        .Constructor<double, double>()
        .Field("x", &Vec2::x)
        .Field("y", &Vec2::y)
        .Method("Reset", static_cast<void (Vec2::*)(double, double)>(&Vec2::Reset))
        .Method("Reset", static_cast<void (Vec2::*)()>(&Vec2::Reset))
        .Method("Scale", static_cast<void (Vec2::*)(double)>(&Vec2::Scale))
        .Method("Scale", static_cast<void (Vec2::*)(const Vec2&)>(&Vec2::Scale))
        .Property("Modulo", &Vec2::Modulo)
        .Method("Clone", &Vec2::Clone)
        .Method("Self", &Vec2::Self)
        .Method("Fail", &Vec2::Fail)
        .Method("FailPlainly", &Vec2::FailPlainly)
        .Method("TryLength", &Vec2::TryLength)
        .StaticFunction("Dot", &Vec2::Dot)
        .StaticField("scale", &Vec2::scale)
        .StaticProperty("ZERO", [] { return std::make_shared<Vec2>(); })
        .Constant("RADTODEG", 57.2957795130823);
    billiards.Class<Ball>("Ball")
        .Constructor<>()
        .Field("number", &Ball::number)
        .Field("position", &Ball::position)
        .Field("velocity", &Ball::velocity)
        .Field("kind", &Ball::kind);
    billiards.Class<Rack>("Rack")
        .Constructor<>()
        .Field("balls", &Rack::balls)
        .Field("weights", &Rack::weights)
        .Field("marks", &Rack::marks)
        .Method("Spots", &Rack::Spots);
    billiards.Enum<Color>("Color").Value("Red", Color::Red).Value("Green", Color::Green);
    billiards.Function("ColorName", [](Color c) { return c == Color::Red ? "red" : "green"; });

    // The dotted path becomes nested tables, reached from scripts as Engine.Geometry.
    Namespace geometry(env_, "Engine.Geometry");
    geometry.Class<Shape>("Shape").Constructor<>().Method("Name", &Shape::Name).Field("sides", &Shape::sides);
    geometry.Class<Square>("Square").Base<Shape>().Constructor<>().Field("side", &Square::side);
    // Shape is declared as a base and Tagged is not, so scripts reach Name and sides but have no
    // access to tag.
    geometry.Class<Labeled>("Labeled").Base<Shape>().Constructor<>();
    geometry.Function("Describe", [](const Shape& s) { return s.Name(); });
    // Takes a shared_ptr where Describe takes a reference, so the base conversion is tested on
    // both ways of passing an object.
    geometry.Function("SidesOf", [](std::shared_ptr<Shape> s) { return s->sides; });
    geometry.Function("MakeSquareAsShape", []() -> std::shared_ptr<Shape> { return std::make_shared<Square>(); });

    // A Namespace without a path registers straight into the globals.
    Namespace(env_).Class<Timer>("Timer").Constructor<>().Field("onTick", &Timer::on_tick).Method("Fire", &Timer::Fire);
    // Twice is chosen by argument type: a number is doubled, a string is repeated.
    Namespace(env_)
        .StaticClass("Helper")
        .Function("Twice", [](int x) { return 2 * x; })
        .Function("Twice", [](const std::string& s) { return s + s; })
        .Constant("NAME", std::string("helper"))
        .Property("Version", [] { return 3; });
    // Captures k by value, because the returned function outlives the call that made it.
    Namespace(env_).Function("MakeAdder",
                             [](double k) { return std::function<double(double)>([k](double x) { return x + k; }); });
    Namespace(env_).Function(
        "Apply", [](const std::function<double(double, double)>& f, double a, double b) { return f(a, b); });
    // The builder is kept in a variable so that AddEventMembers can add to it; its argument type
    // must match that of IndexEvent.
    ClassBuilder<IndexEvent> event = Namespace(env_).Class<IndexEvent>("IndexEvent").Constructor<>();
    AddEventMembers<int>(event);
  }
};

TEST_F(ClassBindingTest, ConstructorsMethodsFieldsAndProperties) {
  // Both spellings of construction are used, calling the class and calling its New.
  Run("v = Billiards.Vec2(3, 4) w = Billiards.Vec2.New() e = Billiards.Vec2()");
  EXPECT_EQ(Eval<double>("v.x"), 3);
  EXPECT_EQ(Eval<double>("v.Modulo"), 5);
  Run("v.x = 6 v.y = 8");
  // The getter runs again on each read: after the writes it gives sqrt(36 + 64) = 10, not the
  // earlier 5.
  EXPECT_EQ(Eval<double>("v.Modulo"), 10);
  EXPECT_EQ(Eval<double>("w.x + w.y + e.x"), 0);
  EXPECT_EQ(Eval<double>("Billiards.Vec2.Dot(v, Billiards.Vec2(1, 1))"), 14);
  // The shared_ptr refers to the script's own object, so writes are visible in both directions.
  auto v = Eval<std::shared_ptr<Vec2>>("v");
  EXPECT_EQ(v->x, 6);
  v->y = 1;
  EXPECT_EQ(Eval<double>("v.y"), 1);
}

TEST_F(ClassBindingTest, OverloadsResolveByCountAndTypes) {
  // The argument count decides here: Reset() leaves x at 0, then Reset(1, 2) sets x to 1.
  Run("v = Billiards.Vec2(3, 4) v:Reset() a = v.x v:Reset(1, 2) b = v.x");
  EXPECT_EQ(Eval<double>("a"), 0);
  EXPECT_EQ(Eval<double>("b"), 1);
  // The counts are equal here, so the types decide. From (1, 2), scaling by 2 gives (2, 4), and
  // scaling by (10, 0.5) then gives (20, 2).
  Run("v:Scale(2) c = v.y v:Scale(Billiards.Vec2(10, 0.5)) d = v.x e = v.y");
  EXPECT_EQ(Eval<double>("c"), 4);
  EXPECT_EQ(Eval<double>("d"), 20);
  EXPECT_EQ(Eval<double>("e"), 2);
}

TEST_F(ClassBindingTest, ArgumentErrorsNameTheArgumentAndTheCandidates) {
  Run("v = Billiards.Vec2(3, 4)");
  // The wording depends on how far matching gets. If no overload takes that many arguments, the
  // counts are at fault; if one does, the bad argument is named; if several do, all candidates are
  // listed. An explicit nil counts as an argument, so Reset(1, nil) fails on argument 2. Calling
  // v.Reset(1, 2) with a dot passes 1 as self.
  const Case cases[] = {
      {"v:Reset(1, nil)", "test:1: bad argument #2 to 'Reset' (number expected, got nil)"},
      {"v:Reset(1)", "test:1: wrong number of arguments to 'Reset' (got (number); expected (number, number) or ())"},
      {"v:Scale('x')", "test:1: bad arguments to 'Scale' (got (string); expected (number) or (Vec2))"},
      {"v:Scale(Billiards.Ball())", "test:1: bad arguments to 'Scale' (got (Ball); expected (number) or (Vec2))"},
      {"Billiards.Vec2(1)",
       "test:1: wrong number of arguments to 'Vec2' (got (number); expected () or (number, number))"},
      {"v.Reset(1, 2)", "test:1: calling 'Reset' on bad self (Vec2 expected, got number); call methods with ':'"},
      {"Billiards.Vec2.Dot(v)", "test:1: bad argument #2 to 'Dot' (Vec2 expected, got no value)"},
      {"v.x = 'a'", "test:1: bad value for 'Billiards.Vec2.x' (number expected, got string)"},
      {"v.Modulo = 1", "test:1: cannot set read-only 'Billiards.Vec2.Modulo'"},
      {"v.z = 1", "test:1: cannot set 'z': Vec2 has no field or property of that name"},
      {"v.Reset = 1", "test:1: cannot assign to method 'Reset' of Vec2"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.code), c.error) << c.code;
  // Reading an unknown member gives nil, as with a plain Lua table, although writing one is an
  // error.
  EXPECT_TRUE(Run("return v.nothing").at(0).IsNil());
}

TEST_F(ClassBindingTest, CppExceptionsBecomeLuaErrorsNamingTheOperation) {
  Run("v = Billiards.Vec2(3, 4)");
  EXPECT_EQ(ErrorOf("v:Fail()"), "test:1: Billiards.Vec2.Fail: bad vector");
  EXPECT_EQ(ErrorOf("v:FailPlainly()"), "test:1: plain message");
  // Scripts can catch them, and the state stays usable. (Called by pcall
  // itself, the error has no script position.)
  EXPECT_EQ(Eval<std::string>("select(2, pcall(v.Fail, v))"), "Billiards.Vec2.Fail: bad vector");
  // Repeated failures would show up anything an error leaves behind, and the read below checks
  // that v still works.
  for (int i = 0; i < 100; ++i) Run("pcall(v.Fail, v)");
  EXPECT_EQ(Eval<double>("v.Modulo"), 5);
}

TEST_F(ClassBindingTest, OutParametersComeBackAsExtraResults) {
  LuaResults r = Run("return Billiards.Vec2(3, 4):TryLength()");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_TRUE(r[0].As<bool>());
  EXPECT_EQ(r[1].As<double>(), 5);
  EXPECT_EQ(r[2].As<std::string>(), "len");
}

TEST_F(ClassBindingTest, StaticFieldsPropertiesAndConstants) {
  EXPECT_EQ(Eval<double>("Billiards.Vec2.scale"), 2);
  // The assignment goes through to the C++ static, not to a copy in the class table.
  Run("Billiards.Vec2.scale = 5");
  EXPECT_EQ(Vec2::scale, 5);
  // Restored because the static outlives this fixture and other tests expect 2.
  Vec2::scale = 2;
  EXPECT_EQ(Eval<double>("Billiards.Vec2.RADTODEG"), 57.2957795130823);
  // The getter makes a new vector on each read, so a script that changes one ZERO does not alter
  // the next.
  EXPECT_FALSE(Eval<bool>("rawequal(Billiards.Vec2.ZERO, Billiards.Vec2.ZERO)"));
  EXPECT_EQ(Eval<int>("Helper.Twice(21)"), 42);
  EXPECT_EQ(Eval<std::string>("Helper.Twice('ab')"), "abab");
  EXPECT_EQ(Eval<std::string>("Helper.NAME"), "helper");
  EXPECT_EQ(Eval<int>("Helper.Version"), 3);
  EXPECT_EQ(ErrorOf("Helper.Version = 4"), "test:1: cannot set read-only 'Helper.Version'");
}

TEST_F(ClassBindingTest, ObjectsKeepTheirIdentity) {
  Run("v = Billiards.Vec2(3, 4) b = Billiards.Ball()");
  // Self returns a reference to the object the script already holds, so the same Lua value must
  // come back; Clone makes a new object and must not.
  EXPECT_TRUE(Eval<bool>("rawequal(v:Self(), v)"));
  EXPECT_FALSE(Eval<bool>("rawequal(v:Clone(), v)"));
  EXPECT_TRUE(Eval<bool>("rawequal(b.position, b.position)"));
  EXPECT_TRUE(Eval<bool>("rawequal(b.velocity, b.velocity)"));
  // Lua looks up such keys by identity, so the entry is found only if both reads of position give
  // the same value.
  EXPECT_TRUE(Eval<bool>("({[b.position] = true})[b.position]"));
}

TEST_F(ClassBindingTest, ObjectFieldsAreReferencesIntoTheOwner) {
  // C++ keeps its own share, so the fields can still be checked after the script drops b.
  auto ball = Eval<std::shared_ptr<Ball>>("Billiards.Ball()");
  env_->Globals().Set("b", ball);
  // vel is written after b is cleared and a collection has run, and the write must still land
  // inside the same Ball.
  Run("local p = b.position p.x = 11 b.velocity.y = 3 local vel = b.velocity b = nil collectgarbage() vel.x = 4");
  EXPECT_EQ(ball->position->x, 11);
  EXPECT_EQ(ball->velocity.y, 3);
  EXPECT_EQ(ball->velocity.x, 4);
  // Assigning position goes through a shared_ptr field, while assigning velocity has to fill the
  // vector embedded in the Ball.
  Run("b2 = Billiards.Ball() b2.position = Billiards.Vec2(1, 2) b2.velocity = Billiards.Vec2(5, 6)");
  auto b2 = Eval<std::shared_ptr<Ball>>("b2");
  EXPECT_EQ(b2->position->y, 2);
  EXPECT_EQ(b2->velocity.x, 5);
  EXPECT_EQ(Eval<int>("b2.kind"), 7);
  EXPECT_EQ(ErrorOf("b2.kind = 1"), "test:1: cannot set read-only 'Billiards.Ball.kind'");
}

TEST_F(ClassBindingTest, DerivedObjectsServeWhereBasesAreExpected) {
  Run("s = Engine.Geometry.Square() s.sides = 4 s.side = 2");
  EXPECT_EQ(Eval<std::string>("Engine.Geometry.Describe(s)"), "square");
  EXPECT_EQ(Eval<std::string>("s:Name()"), "square");
  EXPECT_EQ(Eval<int>("s.sides"), 4);
  EXPECT_EQ(Eval<double>("s.side"), 2);
  EXPECT_EQ(Eval<std::string>("Engine.Geometry.Describe(Engine.Geometry.Shape())"), "shape");
  EXPECT_EQ(ErrorOf("Engine.Geometry.Describe(Billiards.Vec2())"),
            "test:1: bad argument #1 to 'Describe' (Shape expected, got Vec2)");
  // Writing sides through Labeled tests the shifted Shape pointer: a wrong address would make
  // SidesOf return something other than 9.
  Run("l = Engine.Geometry.Labeled() l.sides = 9");
  EXPECT_EQ(Eval<std::string>("Engine.Geometry.Describe(l)"), "labeled");
  EXPECT_EQ(Eval<int>("Engine.Geometry.SidesOf(l)"), 9);
  // A plain class returned through a base pointer stays what C++ called it.
  EXPECT_EQ(Eval<std::string>("Engine.Geometry.MakeSquareAsShape():Name()"), "square");
}

TEST_F(ClassBindingTest, EnumsAreTablesOfNumbers) {
  EXPECT_EQ(Eval<int>("Billiards.Color.Green"), 2);
  EXPECT_EQ(Eval<std::string>("Billiards.ColorName(Billiards.Color.Red)"), "red");
  // Enum values are plain numbers in Lua, so a literal 2 is accepted where a Color is expected.
  EXPECT_EQ(Eval<std::string>("Billiards.ColorName(2)"), "green");
}

TEST_F(ClassBindingTest, ListsAreIndexedFromZeroWithCount) {
  // Index 1 is the second element, so the last assignment turns 1.5, 2.5 into 1.5, 3.5.
  Run(R"(
    r = Billiards.Rack()
    local a, b = Billiards.Ball(), Billiards.Ball()
    a.number, b.number = 0, 1
    r.balls:Add(a) r.balls:Add(b)
    r.weights:Add(1.5) r.weights:Add(2.5)
    r.weights[1] = 3.5
  )");
  auto rack = Eval<std::shared_ptr<Rack>>("r");
  // Must stop the test on failure, since the next check indexes element 1.
  ASSERT_EQ(rack->balls->size(), 2u);
  EXPECT_EQ((*rack->balls)[1]->number, 1);
  EXPECT_EQ(*rack->weights, (std::vector<double>{1.5, 3.5}));
  EXPECT_EQ(Eval<int>("r.balls.Count"), 2);
  // The length operator gives the element count, so the last valid index is one less than it,
  // unlike in a Lua sequence.
  EXPECT_EQ(Eval<int>("#r.balls"), 2);
  EXPECT_EQ(Eval<int>("r.balls[1].number"), 1);
  EXPECT_TRUE(Eval<bool>("rawequal(r.balls[0], r.balls[0])"));
  // The expected string fixes the order as well: pairs has to start at 0 and go upwards.
  EXPECT_EQ(Run("local s = '' for i, w in pairs(r.weights) do s = s .. i .. '=' .. w .. ' ' end return s")
                .at(0)
                .As<std::string>(),
            "0=1.5 1=3.5 ");
  // With two elements the valid indexes are 0 and 1.
  EXPECT_EQ(ErrorOf("return r.balls[2]"), "test:1: index 2 out of range for List (Count 2)");
  EXPECT_EQ(ErrorOf("r.weights[-1] = 1"), "test:1: index -1 out of range for List (Count 2)");
  EXPECT_EQ(ErrorOf("r.weights[0] = 'x'"), "test:1: bad element value for List (number expected, got string)");
  EXPECT_EQ(ErrorOf("return r.weights[0.5]"), "test:1: bad index for List (number has no integer representation)");
  // RemoveAt(0) leaves one ball; Insert puts 9 at the front of the weights before Clear empties
  // them.
  Run("r.balls:RemoveAt(0) r.weights:Insert(0, 9) r.weights:Clear()");
  EXPECT_EQ(rack->balls->size(), 1u);
  EXPECT_TRUE(rack->weights->empty());
  // A vector member is a list into its owner; assigning copies a list or a sequence.
  Run("r.marks:Add(3) r.marks:Add(4)");
  EXPECT_EQ(rack->marks, (std::vector<int>{3, 4}));
  // The table's first element has index 1 in Lua and lands at index 0 of the vector.
  Run("r.marks = {7, 8, 9}");
  EXPECT_EQ(rack->marks, (std::vector<int>{7, 8, 9}));
  Run("local other = Billiards.Rack() other.marks:Add(1) r.marks = other.marks");
  EXPECT_EQ(rack->marks, (std::vector<int>{1}));
  // A vector returned by value arrives as a new list.
  EXPECT_EQ(Eval<double>("r:Spots()[1].y"), 4);
}

TEST_F(ClassBindingTest, LuaFunctionsServeAsCallbacks) {
  EXPECT_EQ(Eval<double>("Apply(function(a, b) return a * b end, 6, 7)"), 42);
  // The error crosses the C++ frame of Apply and comes out as raised, without the name of the
  // bound function in front.
  EXPECT_EQ(ErrorOf("Apply(function() error('inside callback') end, 1, 2)"), "test:1: inside callback");
  Run("t = Timer() got = 0 t.onTick = function(x) got = got + x end");
  auto timer = Eval<std::shared_ptr<Timer>>("t");
  timer->Fire(1.5);
  // The two ticks add up to 1.5 + 2 = 3.5 in the script's global.
  timer->Fire(2);
  EXPECT_EQ(Eval<double>("got"), 3.5);
  Run("t.onTick = function() error('tick failed') end");
  // Fire is called from C++ here, with no script around it, so the callback's error surfaces as a
  // C++ LuaError.
  EXPECT_THROW(timer->Fire(1), LuaError);
  EXPECT_TRUE(Eval<bool>("rawequal(t.onTick, t.onTick)"));  // the script's own function comes back
  Run("t.onTick = nil");
  EXPECT_FALSE(static_cast<bool>(timer->on_tick));
}

TEST_F(ClassBindingTest, NativeFunctionsReachLuaAsCallables) {
  EXPECT_EQ(Eval<double>("MakeAdder(2)(40)"), 42);
  // Goes from Lua through Apply into a Lua callback that calls native functions again: 1 + 2 = 3.
  EXPECT_EQ(Eval<double>("Apply(function(a, b) return MakeAdder(a)(b) end, 1, 2)"), 3);
}

TEST_F(ClassBindingTest, BoundCallsWorkInsideCoroutines) {
  // The first resume yields the clone's length, 5, and the second finishes with 1 + 2 = 3. The
  // callback is created inside the coroutine, so it must not depend on the coroutine still
  // running.
  Run(R"(
    t = Timer() got = 0
    co = coroutine.wrap(function()
      local v = Billiards.Vec2(3, 4)
      t.onTick = function(x) got = got + x * v.Modulo end
      coroutine.yield(v:Clone().Modulo)
      return Apply(function(a, b) return a + b end, 1, 2)
    end)
    first = co()
    second = co()
  )");
  EXPECT_EQ(Eval<double>("first"), 5);
  EXPECT_EQ(Eval<double>("second"), 3);
  Eval<std::shared_ptr<Timer>>("t")->Fire(2);  // the coroutine is dead; its callback still runs
  EXPECT_EQ(Eval<double>("got"), 10);
  Run("t.onTick = nil");  // the timer belongs to the script: its callback would hold the state
}

// Finalizers that raise make allocations inside the push phase of bound
// calls raise too; the sanitizer build checks that nothing leaks or breaks.
TEST_F(ClassBindingTest, FinalizerErrorsDuringCallsLeakNothing) {
  // The pcall takes in whatever a finalizer raises in the middle of the bound calls, and the loop
  // counts those rounds.
  LuaResults r = Run(R"(
    local v, b = Billiards.Vec2(3, 4), Billiards.Ball()
    local failures = 0
    for i = 1, 300 do
      local ok = pcall(function()
        setmetatable({}, {__gc = function() error('finalizer failed') end})
        for j = 1, 20 do local c = v:Clone() local p = b.position local s = tostring(c) end
      end)
      if not ok then failures = failures + 1 end
    end
    while not pcall(collectgarbage) do end  -- runs the finalizers still pending
    return failures, v.Modulo
  )");
  // How many rounds fail depends on when the collector runs, so the check asks just for proof that
  // some call was interrupted.
  EXPECT_GT(r.at(0).As<int>(), 0);
  EXPECT_EQ(r.at(1).As<double>(), 5);
}

TEST_F(ClassBindingTest, EventListenersAreRemovedByIdentity) {
  // f is handed to C++ once to add it and again to remove it, and both must count as the same
  // listener. The calls leave f1 g1, then g2; removing a function that was never added changes
  // nothing, so g3 follows, and Invoke(4) reaches nobody.
  Run(R"(
    ev = IndexEvent() seen = {}
    f = function(i) seen[#seen + 1] = 'f' .. i end
    g = function(i) seen[#seen + 1] = 'g' .. i end
    ev:AddListener(f) ev:AddListener(g) ev:Invoke(1)
    ev:RemoveListener(f) ev:Invoke(2)
    ev:RemoveListener(function() end) ev:Invoke(3)
    ev:RemoveAllListeners() ev:Invoke(4)
  )");
  EXPECT_EQ(Eval<std::string>("table.concat(seen, ' ')"), "f1 g1 g2 g3");
}

// Engine events outlive the scripts that listen (a restarted game's): a
// listener whose environment has closed is passed over, the others still run.
TEST(EngineEventTest, AListenerOfAClosedEnvironmentIsPassedOver) {
  using Event = engine::Event<int>;
  // Owned outside the loop, so the event survives both environments.
  auto event = std::make_shared<Event>();
  int seen = 0;
  event->AddListener([&seen](int i) { seen += i; });
  // In the second round the event already carries the listener of the first, closed environment
  // when Invoke(1) runs.
  for (int round = 0; round < 2; ++round) {
    auto env = LuaEnv::Create();
    ClassBuilder<Event> builder = Namespace(env).Class<Event>("IntEvent");
    AddEventMembers<int>(builder);
    env->Globals().Set("ev", event);
    env->Load("calls = 0 ev:AddListener(function(i) calls = calls + i end)", "test").Call();
    event->Invoke(1);
    // Each environment has its own globals, so its listener has counted one call.
    EXPECT_EQ(env->Globals().Get("calls")->As<int>(), 1);
    env->Close();
  }
  EXPECT_NO_THROW(event->Invoke(10));
  // The native listener heard 1 + 1 + 10 = 12.
  EXPECT_EQ(seen, 12);
  // One native and two script listeners: passing over a dead listener does not remove it.
  EXPECT_EQ(event->listenerCount(), 3u);
}

}  // namespace
}  // namespace binding::test

namespace binding::test {
namespace {

#if ORV_BINDING_CHECK_STACK
// A bound function that leaves a value it does not return breaks the
// balance check instead of corrupting the caller's stack.
TEST(StackBalanceDeathTest, UnbalancedBindingAborts) {
  // The statement runs in a child process, which is meant to abort, and the text is matched
  // against its error output. The lambda takes the raw state and returns nothing, so the nil it
  // pushes is not accounted for.
  EXPECT_DEATH(
      {
        std::shared_ptr<LuaEnv> env = LuaEnv::Create();
        Namespace(env).Function("Unbalanced", [](lua_State* L) { lua_pushnil(L); });
        env->DoString("Unbalanced()");
      },
      "Lua stack unbalanced in Unbalanced");
}
#endif

}  // namespace
}  // namespace binding::test
