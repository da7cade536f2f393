// Replays every unit case of the reference files, compared bit for bit.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "billiards/BallEngineConfig.h"
#include "billiards/Collision.h"
#include "billiards/CollisionEngine.h"
#include "billiards/TableData.h"
#include "reference_cases.h"

namespace {

using namespace Billiards;
using namespace billiards_test;

using CaseRunner = std::function<void(const Json& c)>;

// Looks up each case's op in the runner table and hands the case to that runner. A fatal failure
// inside a runner ends only that runner, so the remaining cases are still replayed.
void ReplayFile(const char* file, const std::map<std::string, CaseRunner>& runners) {
  const auto doc = LoadJson(DataPath(std::string("reference/") + file));
  const auto& cases = doc["cases"];
  // Without this an empty case list would pass without checking anything.
  ASSERT_GT(cases.Size(), 0u);
  for (rapidjson::SizeType i = 0; i < cases.Size(); ++i) {
    const Json& c = cases[i];
    const std::string op = c["op"].GetString();
    // Names file, index and op in every failure below, since the runners themselves do not know
    // which case they were given.
    SCOPED_TRACE(std::string(file) + " case " + std::to_string(i) + " " + op);
    const auto runner = runners.find(op);
    // An op without a runner ends the replay, so a new kind of case in the data cannot go
    // unnoticed.
    ASSERT_NE(runner, runners.end()) << "no runner for " << op;
    runner->second(c);
  }
}

// Two kinds of runner: those for ops that return a value compare it with "result", those for ops
// that change the vector compare the vector with "self_after". The keys must match the op strings
// exactly, including the lower-case "minusEq".
TEST(ReferenceUnitTest, Number2D) {
  auto result = [](const Json& c, double actual) { EXPECT_PRED_FORMAT2(BitsEqual, actual, Hex(c["result"])); };
  auto boolResult = [](const Json& c, bool actual) { EXPECT_EQ(actual, c["result"].GetBool()); };
  // Wraps an operation into a runner that builds the vector, applies the operation and checks what
  // is left in it.
  auto inPlace = [](std::function<void(Number2D&, const Json&)> op) {
    // op is captured by value because the parameter is gone once inPlace returns. The runners in
    // the table may capture result and boolResult by reference, as ReplayFile calls them before it
    // returns.
    return [op](const Json& c) {
      Number2D v = Vec2(c["self"]);
      op(v, c["args"]);
      EXPECT_PRED_FORMAT2(Vec2Equal, v, c["self_after"]);
    };
  };
  ReplayFile(
      "unit_number2d.json",
      {
          {"Number2D.Modulo", [&](const Json& c) { result(c, Vec2(c["self"]).Modulo()); }},
          {"Number2D.ModuloSquared", [&](const Json& c) { result(c, Vec2(c["self"]).ModuloSquared()); }},
          {"Number2D.Angle", [&](const Json& c) { result(c, Vec2(c["self"]).Angle()); }},
          {"Number2D.Normalise", inPlace([](Number2D& v, const Json&) { v.Normalise(); })},
          {"Number2D.Reverse", inPlace([](Number2D& v, const Json&) { v.Reverse(); })},
          {"Number2D.Rotate", inPlace([](Number2D& v, const Json& a) { v.Rotate(Hex(a[0])); })},
          {"Number2D.DivideEq", inPlace([](Number2D& v, const Json& a) { v.DivideEq(Hex(a[0])); })},
          {"Number2D.MultiplyEq", inPlace([](Number2D& v, const Json& a) { v.MultiplyEq(Hex(a[0])); })},
          {"Number2D.PlusEq", inPlace([](Number2D& v, const Json& a) { v.PlusEq(Vec2(a[0])); })},
          {"Number2D.minusEq", inPlace([](Number2D& v, const Json& a) { v.minusEq(Vec2(a[0])); })},
          {"Number2D.IsModuloGreaterThan",
           [&](const Json& c) { boolResult(c, Vec2(c["self"]).IsModuloGreaterThan(Hex(c["args"][0]))); }},
          {"Number2D.IsModuloEqualTo",
           [&](const Json& c) { boolResult(c, Vec2(c["self"]).IsModuloEqualTo(Hex(c["args"][0]))); }},
          {"Number2D.IsModuloLessThan",
           [&](const Json& c) { boolResult(c, Vec2(c["self"]).IsModuloLessThan(Hex(c["args"][0]))); }},
          {"Number2D.Dot", [&](const Json& c) { result(c, Number2D::Dot(Vec2(c["args"][0]), Vec2(c["args"][1]))); }},
          {"Number2D.Cross",
           [&](const Json& c) { result(c, Number2D::Cross(Vec2(c["args"][0]), Vec2(c["args"][1]))); }},
      });
}

// Same scheme as for Number2D, except that the static operations hand back a shared pointer to a
// vector. Normalise and Normalize are separate methods, each with its own cases.
TEST(ReferenceUnitTest, Number3D) {
  auto result = [](const Json& c, double actual) { EXPECT_PRED_FORMAT2(BitsEqual, actual, Hex(c["result"])); };
  // Dereferences the pointer without a check, so the operations passed in here must return a
  // vector for every recorded input.
  auto vecResult = [](const Json& c, const std::shared_ptr<Number3D>& v) {
    EXPECT_PRED_FORMAT2(Vec3Equal, *v, c["result"]);
  };
  auto inPlace = [](std::function<void(Number3D&, const Json&)> op) {
    return [op](const Json& c) {
      Number3D v = Vec3(c["self"]);
      op(v, c["args"]);
      EXPECT_PRED_FORMAT2(Vec3Equal, v, c["self_after"]);
    };
  };
  ReplayFile(
      "unit_number3d.json",
      {
          {"Number3D.Modulo", [&](const Json& c) { result(c, Vec3(c["self"]).Modulo()); }},
          {"Number3D.ModuloSquared", [&](const Json& c) { result(c, Vec3(c["self"]).ModuloSquared()); }},
          {"Number3D.Normalise", inPlace([](Number3D& v, const Json&) { v.Normalise(); })},
          {"Number3D.Normalize", inPlace([](Number3D& v, const Json&) { v.Normalize(); })},
          {"Number3D.RotateX", inPlace([](Number3D& v, const Json& a) { v.RotateX(Hex(a[0])); })},
          {"Number3D.RotateY", inPlace([](Number3D& v, const Json& a) { v.RotateY(Hex(a[0])); })},
          {"Number3D.RotateZ", inPlace([](Number3D& v, const Json& a) { v.RotateZ(Hex(a[0])); })},
          {"Number3D.Unit",
           [&](const Json& c) {
             // Held in a named variable, unlike the temporaries in the other entries, so that it
             // can be inspected after the call.
             const Number3D v = Vec3(c["args"][0]);
             vecResult(c, Number3D::Unit(v));
             // The argument's own JSON serves as the expected value, which shows that Unit puts
             // its result in a new vector.
             EXPECT_PRED_FORMAT2(Vec3Equal, v, c["args"][0]) << "Unit changed its argument";
           }},
          {"Number3D.Scale",
           [&](const Json& c) { vecResult(c, Number3D::Scale(Vec3(c["args"][0]), Hex(c["args"][1]))); }},
          {"Number3D.Dot", [&](const Json& c) { result(c, Number3D::Dot(Vec3(c["args"][0]), Vec3(c["args"][1]))); }},
          {"Number3D.Cross",
           [&](const Json& c) { vecResult(c, Number3D::Cross(Vec3(c["args"][0]), Vec3(c["args"][1]))); }},
          {"Number3D.Sub", [&](const Json& c) { vecResult(c, Number3D::Sub(Vec3(c["args"][0]), Vec3(c["args"][1]))); }},
          {"Number3D.AddEp",
           [&](const Json& c) { vecResult(c, Number3D::AddEp(Vec3(c["args"][0]), Vec3(c["args"][1]))); }},
      });
}

// Every operation is checked through the matrix it was called on. The first two write their result
// into it, while Add writes into its vector argument.
TEST(ReferenceUnitTest, Matrix3D) {
  ReplayFile("unit_matrix3d.json", {
                                       {"Matrix3D.RotationMatrix",
                                        [](const Json& c) {
                                          // The matrix starts from the recorded "self" and not
                                          // from a default one, so a field that RotationMatrix
                                          // leaves alone would show its old value.
                                          Matrix3D m = Mat(c["self"]);
                                          m.RotationMatrix(Vec3(c["args"][0]), Hex(c["args"][1]));
                                          EXPECT_PRED_FORMAT2(MatEqual, m, c["self_after"]);
                                        }},
                                       {"Matrix3D.Multiply",
                                        [](const Json& c) {
                                          // The product replaces the matrix it is called on.
                                          // Matrix multiplication is not commutative, so the roles
                                          // of "self" and the argument must not be swapped.
                                          Matrix3D m = Mat(c["self"]);
                                          m.Multiply(Mat(c["args"][0]));
                                          EXPECT_PRED_FORMAT2(MatEqual, m, c["self_after"]);
                                        }},
                                       {"Matrix3D.Add",
                                        [](const Json& c) {
                                          // const because Add does not change the matrix;
                                          // comparing it with "self_after" confirms the recording
                                          // agrees.
                                          const Matrix3D m = Mat(c["self"]);
                                          // Needs to be a named, non-const vector, since it
                                          // receives the result and is compared with "args_after".
                                          Number3D v = Vec3(c["args"][0]);
                                          m.Add(v);
                                          EXPECT_PRED_FORMAT2(MatEqual, m, c["self_after"]);
                                          EXPECT_PRED_FORMAT2(Vec3Equal, v, c["args_after"][0]);
                                        }},
                                   });
}

// Both operations take one number and change the ball in place. BallEqual compares the fields that
// "self_after" carries.
TEST(ReferenceUnitTest, LogicalBall) {
  ReplayFile("unit_logicalball.json", {
                                          {"LogicalBall.Rotate",
                                           [](const Json& c) {
                                             // A new ball is built for each case, so no state
                                             // carries over from one case to the next.
                                             auto ball = Ball(c["self"]);
                                             ball->Rotate(Hex(c["args"][0]));
                                             EXPECT_PRED_FORMAT2(BallEqual, *ball, c["self_after"]);
                                           }},
                                          {"LogicalBall.Move",
                                           [](const Json& c) {
                                             auto ball = Ball(c["self"]);
                                             ball->Move(Hex(c["args"][0]));
                                             EXPECT_PRED_FORMAT2(BallEqual, *ball, c["self_after"]);
                                           }},
                                      });
}

// The functions that compute a time or an angle are checked by their return value, the ones that
// resolve a contact by the state of the balls afterwards.
TEST(ReferenceUnitTest, Collision) {
  auto result = [](const Json& c, double actual) { EXPECT_PRED_FORMAT2(BitsEqual, actual, Hex(c["result"])); };
  ReplayFile(
      "unit_collision.json",
      {
          {"Collision.GetAngle",
           [&](const Json& c) { result(c, Collision::GetAngle(Hex(c["args"][0]), Hex(c["args"][1]))); }},
          {"Collision.BallBallCollisionTime",
           [&](const Json& c) {
             // For the time functions only the returned value is compared; the balls are not
             // looked at again.
             auto a = Ball(c["args"][0]);
             auto b = Ball(c["args"][1]);
             result(c, Collision::BallBallCollisionTime(*a, *b, Hex(c["args"][2])));
           }},
          {"Collision.BallBallCollision",
           [](const Json& c) {
             // Both balls are kept in variables because the collision changes the two of them, and
             // each is compared with its own entry in "args_after".
             auto a = Ball(c["args"][0]);
             auto b = Ball(c["args"][1]);
             Collision::BallBallCollision(*a, *b);
             EXPECT_PRED_FORMAT2(BallEqual, *a, c["args_after"][0]);
             EXPECT_PRED_FORMAT2(BallEqual, *b, c["args_after"][1]);
           }},
          {"Collision.UpdateVelocity",
           [](const Json& c) {
             // UpdateVelocity returns nothing that is checked here; its whole effect is read from
             // the ball.
             auto a = Ball(c["args"][0]);
             Collision::UpdateVelocity(*a, Hex(c["args"][1]));
             EXPECT_PRED_FORMAT2(BallEqual, *a, c["args_after"][0]);
           }},
          {"Collision.BallLineCollisionTime",
           [&](const Json& c) {
             // The line is given by two points, args 1 and 2, followed by a plain number in args
             // 3.
             auto a = Ball(c["args"][0]);
             result(c, Collision::BallLineCollisionTime(*a, Vec2(c["args"][1]), Vec2(c["args"][2]), Hex(c["args"][3])));
           }},
          {"Collision.BallPointCollisionTime",
           [&](const Json& c) {
             // Takes a single point where the line version takes two, so the number moves up to
             // args 2.
             auto a = Ball(c["args"][0]);
             result(c, Collision::BallPointCollisionTime(*a, Vec2(c["args"][1]), Hex(c["args"][2])));
           }},
          {"Collision.BallLineCollision",
           [](const Json& c) {
             // The second argument is a single number, not the two end points that the time
             // function takes.
             auto a = Ball(c["args"][0]);
             Collision::BallLineCollision(*a, Hex(c["args"][1]));
             EXPECT_PRED_FORMAT2(BallEqual, *a, c["args_after"][0]);
           }},
      });
}

// Searches from one ball of a recorded layout for its first collision, then checks the event found
// and the state of all recorded balls after the search.
TEST(ReferenceUnitTest, EngineSearch) {
  ReplayFile("unit_engine.json", {
                                     {"CollisionEngine.FindFirstCollisionBall",
                                      [](const Json& c) {
                                        auto balls = std::make_shared<LogicalBallList>();
                                        for (rapidjson::SizeType i = 0; i < c["balls"].Size(); ++i) {
                                          balls->push_back(Ball(c["balls"][i]));
                                          // Ball does not read a number, so each ball gets its
                                          // list position. That way the number agrees with the
                                          // index in args 0, which picks the ball to search from.
                                          balls->back()->number = i;
                                        }
                                        TableData table;
                                        CollisionEngine engine;
                                        // The pockets and cushion points come from a default
                                        // table, so the recorded results depend on TableData as
                                        // well as on the search.
                                        engine.Init(balls, table.PocketPoints(), table.Vertexs());
                                        auto event = engine.FindFirstCollisionBall(*balls->at(c["args"][0].GetUint()),
                                                                                   Hex(c["args"][1]));
                                        const Json& expected = c["result"];
                                        // A null result records that no collision was found, and
                                        // the engine must answer with a null event.
                                        if (expected.IsNull()) {
                                          EXPECT_EQ(event, nullptr);
                                        } else {
                                          // Fatal because the event is dereferenced below. It
                                          // leaves only this runner, and the ball comparison is
                                          // then skipped for this case.
                                          ASSERT_NE(event, nullptr);
                                          // A recorded event is a list of ballA, ballB, time, x
                                          // and y.
                                          EXPECT_EQ(event->ballA, expected[0].GetInt());
                                          EXPECT_EQ(event->ballB, expected[1].GetInt());
                                          EXPECT_PRED_FORMAT2(BitsEqual, event->time, Hex(expected[2]));
                                          EXPECT_PRED_FORMAT2(BitsEqual, event->x, Hex(expected[3]));
                                          EXPECT_PRED_FORMAT2(BitsEqual, event->y, Hex(expected[4]));
                                        }
                                        // Done for null results too, so a search that finds
                                        // nothing is held to the same recorded ball states.
                                        for (rapidjson::SizeType i = 0; i < c["balls_after"].Size(); ++i) {
                                          SCOPED_TRACE("ball " + std::to_string(i));
                                          EXPECT_PRED_FORMAT2(BallEqual, *balls->at(i), c["balls_after"][i]);
                                        }
                                      }},
                                 });
}

// Checks the configured constants first, then replays the point tests, which rely on the same
// rectangle.
TEST(ReferenceUnitTest, Geometry) {
  const auto doc = LoadJson(DataPath("reference/unit_geometry.json"));
  // Refers into doc, which therefore has to stay alive for the whole test.
  const Json& config = doc["config"];
  // rects and names run in parallel; the name is both the trace text and the key into the config.
  const Rectangle* rects[2] = {BallEngineConfig::TABLE_RECT.get(), BallEngineConfig::TABLE_BREAK_RECT.get()};
  const char* names[2] = {"TABLE_RECT", "TABLE_BREAK_RECT"};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(names[k]);
    const Rectangle& r = *rects[k];
    // The order must match the recorded lists: right comes before left, after top and bottom.
    const double fields[8] = {r.x, r.y, r.width, r.height, r.top, r.bottom, r.right, r.left};
    for (rapidjson::SizeType i = 0; i < 8; ++i)
      EXPECT_PRED_FORMAT2(BitsEqual, fields[i], Hex(config[names[k]][i])) << "field " << i;
  }
  // The plain numbers are compared by bits as well, since a difference in the last place, in TIME
  // for example, would carry into every figure computed from it.
  EXPECT_PRED_FORMAT2(BitsEqual, BallEngineConfig::WIDTH, Hex(config["WIDTH"]));
  EXPECT_PRED_FORMAT2(BitsEqual, BallEngineConfig::HEIGHT, Hex(config["HEIGHT"]));
  EXPECT_PRED_FORMAT2(BitsEqual, BallEngineConfig::TIME, Hex(config["TIME"]));
  // Loads the same file a second time, because ReplayFile opens its own copy and reads only
  // "cases".
  ReplayFile("unit_geometry.json",
             {
                 {"Rectangle.ContainsPoint",
                  [](const Json& c) {
                    // Only the yes or no answer is recorded, so points on the border are what pin
                    // down which edges count as inside.
                    EXPECT_EQ(BallEngineConfig::TABLE_RECT->ContainsPoint(Hex(c["args"][0]), Hex(c["args"][1])),
                              c["result"].GetBool());
                  }},
             });
}

}  // namespace
