// What scripts can reach in the table "Billiards", how the objects they hold
// stay shared with C++, and how misuse is refused with a Lua error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "billiards/BallEngineConfig.h"
#include "billiards/CollisionEngine.h"
#include "billiards/LogicalBall.h"
#include "billiards/Number2D.h"
#include "billiards/Number3D.h"
#include "billiards/TableData.h"
#include "billiards_lua_test.h"
#include "exposure/Exposure.h"

namespace billiards_lua_test {
namespace {

using namespace Billiards;
using ::testing::HasSubstr;

// Each test gets a Lua state with the globals B, tableData, ball and engine, and checks from C++
// what a script did to them.
class ScriptInterfaceTest : public BilliardsLuaTest {
 protected:
  // The sixteen balls stand in a row at y = 150, 45 apart, so ball 3 is at x = -350 + 135 = -215.
  // The engine is given the very lists tableData hands out, which is why later edits through
  // tableData reach it without another Init.
  ScriptInterfaceTest() {
    Run(R"(
      B = Billiards
      tableData = B.TableData() tableData:InitBalls()
      for i = 0, 15 do tableData.AllBallArr[i].position:Reset(-350 + 45 * i, 150) end
      ball = tableData.AllBallArr[3]
      engine = B.CollisionEngine() engine:Init(tableData.AllBallArr, tableData.PocketPoints, tableData.Vertexs)
    )");
  }
  // These values belong to the classes, not to the Lua state, and would outlive it. Tests set the
  // count to 5, the factors to 2.5 and -1 and WHITE_POS.x to -200, so without this reset the next
  // test in the process would start from them.
  ~ScriptInterfaceTest() override {
    BallEngineConfig::BALL_COUNT = 16;
    Number3D::toDEGREES = 57.2957795130823;
    Number3D::toRADIANS = 0.0174532925199433;
    BallEngineConfig::WHITE_POS->Reset(-234, -50);
  }

  // Shares the object that the global tableData names at the moment of the call. After a script
  // assigns a new table, an earlier result still refers to the old one.
  std::shared_ptr<TableData> Table() { return Eval<std::shared_ptr<TableData>>("tableData"); }
};

// Goes through the table class by class: the class must be a Lua table, its class members must be
// found on that table, and its instance members on an object made by the expression. A renamed or
// dropped binding fails with its class and member named.
TEST_F(ScriptInterfaceTest, EveryClassAndMemberIsReachable) {
  struct Exposed {
    const char* cls;
    const char* object;  // an expression making an instance; "" for classes scripts do not instantiate
    // Looked up on an instance, while classMembers are looked up on the class table itself. The
    // same name can sit on different sides: Scale is an instance member of Number2D but a class
    // member of Number3D.
    std::vector<const char*> instanceMembers;
    std::vector<const char*> classMembers;
  };
  // The expressions tableData, ball and engine reuse the objects from the constructor, so the
  // members of these classes are read from initialized objects.
  const Exposed exposed[] = {
      {"Number2D",
       "B.Number2D(1, 2)",
       {"x",
        "y",
        "Reset",
        "CopyTo",
        "CopyFrom",
        "Clone",
        "Add",
        "PlusEq",
        "minusEq",
        "MultiplyEq",
        "Scale",
        "DivideEq",
        "Reverse",
        "Normalise",
        "Rotate",
        "Angle",
        "ModuloSquared",
        "Modulo",
        "Length",
        "IsModuloGreaterThan",
        "IsModuloEqualTo",
        "IsModuloLessThan"},
       {"RADTODEG", "DEGTORAD", "Dot", "Cross"}},
      {"Number3D",
       "B.Number3D(1, 2, 3)",
       {"z",
        "x",
        "y",
        "Reset",
        "CopyTo",
        "CopyFrom",
        "Clone",
        "Add",
        "PlusEq",
        "MinusEq",
        "MultiplyEq",
        "Reverse",
        "Normalise",
        "Normalize",
        "RotateX",
        "RotateY",
        "RotateZ",
        "Modulo",
        "ModuloSquared",
        "IsModuloGreaterThan",
        "IsModuloEqualTo",
        "IsModuloLessThan"},
       {"toDEGREES", "toRADIANS", "ZERO", "Sub", "AddEp", "Scale", "Unit", "Dot", "Cross"}},
      {"Matrix3D",
       "B.Matrix3D()",
       {"n31", "n21", "n11", "n23", "n13", "n32", "n22", "n12", "n33", "Reset", "CopyTo", "CopyFrom", "Clone",
        "Multiply", "Add", "RotationMatrix"},
       {}},
      {"Common", "B.Common()", {}, {"useDEGREES", "toRADIANS", "toDEGREES"}},
      {"Rectangle",
       "B.Rectangle(0, 0, 1, 1)",
       {"x", "y", "width", "height", "top", "bottom", "right", "left", "ContainsPoint"},
       {}},
      {"BallEngineConfig",
       "",
       {},
       {"BALL_COUNT", "BALL_RADIUS", "TABLE_RECT", "TABLE_BREAK_RECT", "POCKET_POS", "WIDTH", "HEIGHT", "TABLE_POINTS",
        "TIME", "START_VELOCITY", "SNOOKER_BALL_START_POS", "WHITE_POS"}},
      {"TableData",
       "tableData",
       {"InitBalls", "AllBallArr", "BallArrExceptWhite", "GuideBall", "Vertexs", "PocketPoints"},
       {}},
      {"LogicalBall",
       "ball",
       {"type", "number", "pocketNum", "state", "radius", "position", "velocity", "w", "rotation", "needRender", "Init",
        "Move", "Rotate", "StopMoving", "IsMovingOrSpinning", "IsMoving", "IsSpinning", "IsInPocket"},
       {"nSTATE_IN_NONE", "nSTATE_IN_PLAY", "nSTATE_IN_POCKET", "nSTATE_POCKETED"}},
      {"Collision",
       "B.Collision()",
       {},
       {"turnI", "MIN", "ROLL_PARENT", "BallBallCollisionTime", "BallBallCollision", "UpdateVelocity",
        "BallLineCollisionTime", "BallPointCollisionTime", "BallLineCollision", "GetAngle"}},
      {"CollisionData", "B.CollisionData(1, -1, 0.5, 2, 3)", {"ballA", "ballB", "time", "x", "y"}, {}},
      {"CollisionEngine",
       "engine",
       {"firstCollistionBall", "allCollisionList", "curTimeCollisionList", "Init", "RunBallCollision",
        "FindTableFistCollisionBall", "FindFirstCollisionBall", "TurnCollision", "UpdateAllVelocity"},
       {"MAX_PASSES_PER_CALL"}},
      {"BilliardsTool", "", {}, {"Random", "Srand"}},
  };
  for (const auto& e : exposed) {
    SCOPED_TRACE(e.cls);
    const std::string cls = std::string("B.") + e.cls;
    // Stops the test here, because indexing a class that is not a table would raise a Lua error in
    // every lookup below.
    ASSERT_EQ(Eval<std::string>("type(" + cls + ")"), "table");
    // Compares with nil rather than testing truth, so a member whose value is false still counts
    // as present.
    for (const char* m : e.classMembers) EXPECT_TRUE(Eval<bool>("" + cls + "." + m + " ~= nil")) << m;
    if (*e.object == '\0') continue;
    Run(std::string("probe = ") + e.object);
    // The pattern takes the leading run of letters and digits, so the text form must begin with
    // exactly the class name and then go on with some other character, or end.
    EXPECT_EQ(Eval<std::string>("tostring(probe):match('^[%w]+')"), e.cls);
    for (const char* m : e.instanceMembers) EXPECT_TRUE(Eval<bool>(std::string("probe.") + m + " ~= nil")) << m;
  }
  EXPECT_TRUE(Eval<bool>("B.Rand == nil and Rand == nil")) << "the generator is reached through BilliardsTool";
  // These two names must stay out of reach of scripts; binding them by accident fails here.
  EXPECT_TRUE(Eval<bool>("B.Collision.RotateCalculate == nil and B.Collision.DOPE == nil"));
  EXPECT_TRUE(Eval<bool>("Number2D == nil and CollisionEngine == nil")) << "no globals outside Billiards";
  const auto& own = GameGenConfig::CustomLuaCallMarnoc();
  // Exactly one entry may register the module: with none the host's list would lack it, with two
  // it would be registered twice.
  EXPECT_EQ(std::count_if(own.begin(), own.end(),
                          [](const ExposedTypes& t) { return t.Register == &exposure::RegisterBilliards; }),
            1);
}

// Takes references first and changes the ball afterward, so a binding that copied values on read
// would leave the held objects behind.
TEST_F(ScriptInterfaceTest, HeldObjectsAreTheBallsOwn) {
  Run(R"(
    held = ball.position
    ball.position:Reset(0, 0)
    ball.velocity:Reset(100, -40)
    ball:Move(0.5)
  )");
  // Move adds velocity times time: 0 + 100 * 0.5 = 50. It shows in held, taken before both the
  // Reset and the Move, because each writes into the existing object.
  EXPECT_EQ(Eval<double>("held.x"), 50.0);
  // rawequal ignores any __eq metamethod, so reading a member twice must give the same Lua value
  // and not merely an equal one.
  EXPECT_TRUE(Eval<bool>("rawequal(ball.position, held) and rawequal(ball.w, ball.w)"));

  // The engine moves the same objects a script holds.
  Run("w = ball.w ball.position:Reset(0, 0) ball.w:Reset(0, 0, 30) engine:RunBallCollision(0.015)");
  // The reference owns nothing. It stays valid because the Lua global tableData keeps the list,
  // and the list keeps the ball; a script that replaced either would leave it dangling.
  LogicalBall& cpp = *Table()->AllBallArr()->at(3);
  // Exact comparison of doubles is fine here, since both sides read the same stored number. The
  // position was reset to 0 before the step, so a nonzero x can only come from the engine.
  EXPECT_EQ(Eval<double>("held.x"), cpp.position->x);
  EXPECT_NE(cpp.position->x, 0.0);
  EXPECT_EQ(Eval<double>("w.z"), cpp.w->z);
  EXPECT_LT(cpp.w->z, 30.0) << "friction has slowed the side spin in place";

  // A new object replaces the old one for the engine; the old one stops moving.
  Run("fresh = B.Number2D(10, 20) ball.position = fresh before = held.x engine:RunBallCollision(0.015)");
  // Compares addresses: assigning a position stores the script's object itself and does not copy
  // its coordinates into the old one.
  EXPECT_EQ(cpp.position.get(), Eval<std::shared_ptr<Number2D>>("fresh").get());
  EXPECT_NE(cpp.position->x, 10.0);
  EXPECT_TRUE(Eval<bool>("held.x == before and fresh.x ~= 10"));

  // Class-wide objects are shared too.
  Run("B.BallEngineConfig.WHITE_POS.x = -200");
  EXPECT_EQ(BallEngineConfig::WHITE_POS->x, -200.0);
}

TEST_F(ScriptInterfaceTest, TableListsAreLive) {
  // Here the table is made in C++ and lent to Lua, so the checks below read the script's edits
  // straight through this pointer.
  auto table = std::make_shared<TableData>();
  table->InitBalls();
  SetGlobal("cppTable", table);
  // Indices count from 0 on both sides: RemoveAt(15) drops the last of sixteen balls, and
  // Vertexs[0] in Lua is at(0) in C++.
  Run(R"(
    cppTable.AllBallArr:RemoveAt(15)
    cppTable.Vertexs[0] = B.Number2D(-380, -200)
    cppTable.PocketPoints[2].x = -403
  )");
  EXPECT_EQ(table->AllBallArr()->size(), 15u);
  EXPECT_EQ(table->Vertexs()->at(0)->x, -380.0);
  EXPECT_EQ(table->PocketPoints()->at(2)->x, -403.0);
  EXPECT_TRUE(Eval<bool>("rawequal(cppTable.AllBallArr, cppTable.AllBallArr)"));

  // A ball added after Init is simulated: the engine works on the list itself.
  Run(R"(
    extra = B.LogicalBall(11)
    extra.number = 16
    extra.position:Reset(0, 100)
    extra.velocity:Reset(0, -50)
    tableData.AllBallArr:Add(extra)
    engine:RunBallCollision(0.015)
  )");
  // One step moves the ball by about 50 * 0.015 = 0.75, to roughly y = 99.25.
  EXPECT_LT(Eval<double>("extra.position.y"), 100.0);

  // InitBalls replaces the lists; an engine keeps the ones it was given.
  Run("old = tableData.AllBallArr tableData:InitBalls()");
  // The old list still has its sixteen balls plus the added one, which makes 17, so InitBalls
  // built a new list rather than emptying this one.
  EXPECT_TRUE(Eval<bool>("not rawequal(old, tableData.AllBallArr) and old.Count == 17"));
  Run("engine:RunBallCollision(0.015)");
  // The limit of 99 tells two steps from one: after the first the ball is near 99.25, after the
  // second near 98.5. It only gets there if the engine still moves the balls of the old list.
  EXPECT_LT(Eval<double>("extra.position.y"), 99.0);
}

TEST_F(ScriptInterfaceTest, ClassWideValuesWrittenByScriptsReachCpp) {
  // None of the three values matches its default, so a write that got lost cannot pass unnoticed.
  Run("B.BallEngineConfig.BALL_COUNT = 5 B.Number3D.toDEGREES = 2.5 B.Number3D.toRADIANS = -1");
  EXPECT_EQ(BallEngineConfig::BALL_COUNT, 5);
  EXPECT_EQ(Number3D::toDEGREES, 2.5);
  EXPECT_EQ(Number3D::toRADIANS, -1.0);
  // InitBalls reads the count when it is called, so the script's own write already decides how
  // many balls it makes.
  EXPECT_EQ(Result<std::int64_t>("tableData:InitBalls() return tableData.AllBallArr.Count"), 5);
}

TEST_F(ScriptInterfaceTest, EventsHeldByScriptsKeepTheirValues) {
  // Ball 0 heads straight for ball 1, 100 units away on the same line, at 2000 units per unit of
  // time.
  Run(R"(
    local a = tableData.AllBallArr
    a[0].position:Reset(-300, 0) a[0].velocity:Reset(2000, 0)
    a[1].position:Reset(-200, 0)
    events = engine:FindTableFistCollisionBall(0.015)
  )");
  // The first search counts no ball (no step has set the count yet); after one step it does.
  EXPECT_EQ(Eval<std::int64_t>("events.Count"), 0);
  // The step moves ball 0 by about 2, leaving 98 between the centers. A search over 0.1 looks up
  // to about 200 ahead, so it is sure to find the hit on ball 1.
  Run("engine:RunBallCollision(0.001) events = engine:FindTableFistCollisionBall(0.1) kept = events[0]");
  // The search returns the engine's own list, not a copy, which is why the test keeps a single
  // event and not the list.
  EXPECT_TRUE(Eval<bool>("rawequal(events, engine.curTimeCollisionList)"));
  EXPECT_EQ(Eval<std::int64_t>("kept.ballB"), 1);
  const double keptTime = Eval<double>("kept.time");
  // Ball 0 now moves across its former path, so the new search gives another outcome. The kept
  // event must not change with it: a search may not write new results into event objects that
  // scripts still hold.
  Run("tableData.AllBallArr[0].velocity:Reset(0, 900) engine:FindTableFistCollisionBall(0.1)");
  EXPECT_EQ(Eval<double>("kept.time"), keptTime);
  EXPECT_EQ(Eval<std::int64_t>("kept.ballB"), 1);
}

TEST_F(ScriptInterfaceTest, NilIsRefusedWhereTheSimulationNeedsAnObject) {
  struct Case {
    const char* code;
    const char* message;
  };
  // Argument numbers in the messages leave out self, so #1 of Init is the ball list. Leaving off
  // the last list reads as nil, and the final case shows that an object of the wrong class is
  // refused by the same check.
  const Case cases[] = {
      {"ball.position = nil", "bad value for 'Billiards.LogicalBall.position' (Number2D expected, got nil)"},
      {"ball.velocity = nil", "bad value for 'Billiards.LogicalBall.velocity' (Number2D expected, got nil)"},
      {"ball.w = nil", "bad value for 'Billiards.LogicalBall.w' (Number3D expected, got nil)"},
      {"ball.rotation = nil", "bad value for 'Billiards.LogicalBall.rotation' (Matrix3D expected, got nil)"},
      {"engine.allCollisionList = nil", "bad value for 'Billiards.CollisionEngine.allCollisionList'"},
      {"engine.curTimeCollisionList = nil", "bad value for 'Billiards.CollisionEngine.curTimeCollisionList'"},
      {"engine:Init(nil, tableData.PocketPoints, tableData.Vertexs)",
       "bad argument #1 to 'Init' (List expected, got nil)"},
      {"engine:Init(tableData.AllBallArr, nil, tableData.Vertexs)",
       "bad argument #2 to 'Init' (List expected, got nil)"},
      {"engine:Init(tableData.AllBallArr, tableData.PocketPoints)",
       "bad argument #3 to 'Init' (List expected, got nil)"},
      {"ball.position = B.Number3D(1, 2, 3)", "Number2D expected, got Number3D"},
  };
  LogicalBall& cpp = *Table()->AllBallArr()->at(3);
  // Remembers the address, so that the check after the loop can tell an untouched member from one
  // replaced by an equal object.
  const Number2D* position = cpp.position.get();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_THAT(ErrorOf(c.code), HasSubstr(c.message));
  }
  EXPECT_EQ(cpp.position.get(), position);
  // The next step needs these three objects, so the test stops here if a refused assignment has
  // cleared one. That step also shows that a refused Init leaves the engine with its former lists,
  // even where the other arguments were valid.
  ASSERT_TRUE(cpp.velocity && cpp.w && cpp.rotation);
  // The engine still runs on its lists.
  EXPECT_EQ(ErrorOf("engine:RunBallCollision(0.015)"), "");
}

TEST_F(ScriptInterfaceTest, NilInTheEnginesListsIsAnErrorNotACrash) {
  struct Case {
    const char* spoil;
    const char* call;
    const char* message;
  };
  // The lists themselves accept nil; the engine call that reads them reports it with the list and
  // index. Add(nil) on sixteen balls lands at index 16, and Insert(0, nil) pushes the other points
  // up and lands at 0.
  const Case cases[] = {
      {"tableData.AllBallArr[5] = nil", "engine:RunBallCollision(0.015)",
       "Billiards.CollisionEngine.RunBallCollision: the ball list holds nil at index 5"},
      {"tableData.AllBallArr:Add(nil)", "engine:FindTableFistCollisionBall(0.015)",
       "FindTableFistCollisionBall: the ball list holds nil at index 16"},
      {"tableData.PocketPoints[1] = nil", "engine:FindFirstCollisionBall(ball, 0.015)",
       "FindFirstCollisionBall: the pocket list holds nil at index 1"},
      {"tableData.Vertexs:Insert(0, nil)", "engine:UpdateAllVelocity(0.015)",
       "UpdateAllVelocity: the cushion point list holds nil at index 0"},
      {"tableData.AllBallArr[0] = nil", "engine:TurnCollision(B.CollisionData(0, -1, 0, 1, 0))",
       "TurnCollision: the ball list holds nil at index 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spoil);
    // A nil stays in its list, so each case gets a new table and the engine is pointed at the new
    // lists. Otherwise the nil of an earlier case would be reported first.
    Run("tableData = B.TableData() tableData:InitBalls() ball = tableData.AllBallArr[3] "
        "engine:Init(tableData.AllBallArr, tableData.PocketPoints, tableData.Vertexs)");
    Run(c.spoil);
    EXPECT_THAT(ErrorOf(c.call), HasSubstr(c.message));
  }
}

TEST_F(ScriptInterfaceTest, IntegersAreRangeChecked) {
  struct Case {
    const char* code;
    const char* error;  // "" when the assignment is valid
  };
  // The values sit on both sides of the limits: 4294967295 is the largest uint32 and 2147483648 is
  // one past the largest int32. In Lua 2^31, 1e10 and 7.0 are floats; a float with a whole value
  // is converted and then range checked, while 1.5 is refused. A numeric string is not converted.
  const Case cases[] = {
      {"ball.number = 4294967295", ""},
      {"ball.number = -1", "out of range for uint32"},
      {"ball.number = 4294967296", "out of range for uint32"},
      {"ball.state = -2147483648", ""},
      {"ball.state = 2147483648", "out of range for int32"},
      {"ball.type = 1.5", "number has no integer representation"},
      {"ball.pocketNum = '3'", "number expected, got string"},
      {"ball.pocketNum = 2^31", "out of range for int32"},
      {"B.BilliardsTool.Srand(2147483648)", "out of range for int32"},
      {"B.CollisionData(2^31, 0, 0, 0, 0)", "out of range for int32"},
      {"engine.firstCollistionBall = 7.0", ""},
      {"B.BallEngineConfig.BALL_COUNT = 1e10", "out of range for int32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string error = ErrorOf(c.code);
    if (*c.error == '\0') {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_THAT(error, HasSubstr(c.error));
    }
  }
  const auto& cpp = *Table()->AllBallArr()->at(3);
  // The valid value was assigned before the two refused ones, so finding it here shows that a
  // refused write changes nothing.
  EXPECT_EQ(cpp.number, 4294967295u);
  // Written as a subtraction because 2147483648 does not fit in a 32-bit int, so its negation
  // would not be an int literal.
  EXPECT_EQ(cpp.state, -2147483647 - 1);
  EXPECT_EQ(Eval<std::int64_t>("engine.firstCollistionBall"), 7);
  EXPECT_EQ(BallEngineConfig::BALL_COUNT, 16);
}

TEST_F(ScriptInterfaceTest, ErrorsNameTheOperation) {
  struct Case {
    const char* code;
    // Each part must appear somewhere in the message. Several parts are used where the wording
    // between them is left open.
    std::vector<const char*> parts;
  };
  // The third case first runs a step so that the engine has its ball count, then shrinks the list
  // from 16 to 10 behind its back; the search must notice the difference. A missing constructor
  // argument is reported as "no value", unlike an explicit nil.
  const Case cases[] = {
      {"engine:TurnCollision(B.CollisionData(99, -1, 0, 1, 0))",
       {"Billiards.CollisionEngine.TurnCollision: ball index 99 out of range (16 balls)"}},
      {"engine:TurnCollision(B.CollisionData(0, 42, 0, 0, 0))", {"Billiards.CollisionEngine.TurnCollision:", "42"}},
      {"engine:RunBallCollision(0.015) for i = 1, 6 do tableData.AllBallArr:RemoveAt(10) end "
       "engine:FindTableFistCollisionBall(0.015)",
       {"Billiards.CollisionEngine.FindTableFistCollisionBall:"}},
      {"B.BallEngineConfig.BALL_COUNT = 0 tableData:InitBalls()", {"Billiards.TableData.InitBalls:"}},
      {"B.BallEngineConfig.TIME = 1", {"cannot set read-only 'Billiards.BallEngineConfig.TIME'"}},
      {"B.BallEngineConfig.WHITE_POS = B.Number2D(0, 0)", {"cannot set read-only"}},
      {"B.LogicalBall.nSTATE_IN_PLAY = 0", {"cannot set read-only"}},
      {"B.Collision.MIN = 0", {"cannot set read-only"}},
      {"B.Common.toRADIANS = 0", {"cannot set read-only"}},
      {"B.CollisionEngine.MAX_PASSES_PER_CALL = 1", {"cannot set read-only"}},
      {"tableData.AllBallArr = tableData.Vertexs", {"cannot set read-only 'Billiards.TableData.AllBallArr'"}},
      {"ball.IsMoving = true", {"cannot set read-only"}},
      {"B.Number2D(1)", {"bad argument #2 to 'Number2D' (number expected, got no value)"}},
      {"B.Number2D(1, 2, 3)", {"wrong number of arguments to 'Number2D' (expected 2, got 3)"}},
      {"B.Number2D.Dot(B.Number2D(1, 2), nil)", {"bad argument #2 to 'Dot'", "Number2D expected, got nil"}},
      {"ball:Move()", {"bad argument #1 to 'Move' (number expected, got no value)"}},
      {"tableData.AllBallArr[16].state = 1", {"index 16 out of range"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string error = ErrorOf(c.code);
    ASSERT_NE(error, "");
    for (const char* part : c.parts) EXPECT_THAT(error, HasSubstr(part));
    // One case leaves the count at 0, for which InitBalls raises an error, so the count must be
    // restored before the line below rebuilds the balls. The engine then needs Init again, because
    // InitBalls makes new lists.
    BallEngineConfig::BALL_COUNT = 16;
    Run("tableData:InitBalls() ball = tableData.AllBallArr[3] engine:Init(tableData.AllBallArr, "
        "tableData.PocketPoints, tableData.Vertexs)");
  }
  // The refused write of 1 has not reached the C++ value.
  EXPECT_EQ(BallEngineConfig::TIME, 0.015);
}

}  // namespace
}  // namespace billiards_lua_test
