// A shot stepped from a script ends bit for bit where the same shot stepped
// from C++ ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "billiards_lua_test.h"
#include "shot_setups.h"

namespace billiards_lua_test {
namespace {

using billiards_test::ShotTable;

// Hexadecimal floating point writes a finite double without rounding, and Lua reads the same
// notation, so a value reaches the script unchanged; 1.0 becomes 0x1p+0. Infinity and NaN have no
// such literal.
std::string Hex(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", v);
  return text;
}

// Script lines that give the script's table the C++ table's start, as exact hex literals.
std::string LayoutScript(ShotTable& shot) {
  std::string code;
  for (std::size_t i = 0; i < shot.size(); ++i) {
    const auto& b = shot.ball(i);
    code += "do local b = balls[" + std::to_string(i) + "] b.position:Reset(" + Hex(b.position->x) + ", " +
            Hex(b.position->y) + ") b.velocity:Reset(" + Hex(b.velocity->x) + ", " + Hex(b.velocity->y) +
            ") b.w:Reset(" + Hex(b.w->x) + ", " + Hex(b.w->y) + ", " + Hex(b.w->z) + ") end\n";
  }
  return code;
}

// Two leading values and then 18 for each ball, which makes 290 for 16 balls. The order must match
// the table built in kPlayAndReport, since the test compares by position.
std::vector<double> FinalState(ShotTable& shot, int calls) {
  std::vector<double> r = {static_cast<double>(calls), static_cast<double>(shot.engine.firstCollistionBall)};
  for (std::size_t i = 0; i < shot.size(); ++i) {
    const auto& b = shot.ball(i);
    const auto& m = *b.rotation;
    r.insert(r.end(), {static_cast<double>(b.state), static_cast<double>(b.pocketNum), b.position->x, b.position->y,
                       b.velocity->x, b.velocity->y, b.w->x, b.w->y, b.w->z, m.n11, m.n12, m.n13, m.n21, m.n22, m.n23,
                       m.n31, m.n32, m.n33});
  }
  return r;
}

// The count includes the last call, the one that returned false; the limit of 20000 ends a shot
// that never comes to rest. The arrays of the engine start at index 0, the Lua table r at 1.
constexpr const char* kPlayAndReport = R"(
  local calls = 0
  repeat calls = calls + 1 until not engine:RunBallCollision(B.BallEngineConfig.TIME) or calls >= 20000
  local r = {calls, engine.firstCollistionBall}
  for i = 0, balls.Count - 1 do
    local b = balls[i]
    local p, v, w, m = b.position, b.velocity, b.w, b.rotation
    for _, x in ipairs({b.state, b.pocketNum, p.x, p.y, v.x, v.y, w.x, w.y, w.z,
                        m.n11, m.n12, m.n13, m.n21, m.n22, m.n23, m.n31, m.n32, m.n33}) do
      r[#r + 1] = x
    end
  end
  return table.unpack(r)
)";

class LuaShotTest : public BilliardsLuaTest {};

TEST_F(LuaShotTest, BreaksEndWhereTheCppEngineEnds) {
  struct Case {
    const char* name;
    std::uint64_t seed;  // 0: the straight break
  };
  const Case cases[] = {{"straight break", 0}, {"random break 1", 1}, {"random break 7", 7}, {"random break 42", 42}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShotTable shot(16);
    if (c.seed == 0) {
      billiards_test::LayBreak(shot, -250.0, 0.0, 2500.0, 0.0, 0.0, 20.0, 5.0);
    } else {
      billiards_test::LayRandomBreak(shot, c.seed);
    }
    // The names are globals on purpose, because locals would be gone when the next chunk runs.
    // LayoutScript must read the C++ table here, before RunToRest moves its balls.
    Run("B = Billiards tableData = B.TableData() tableData:InitBalls() balls = tableData.AllBallArr "
        "engine = B.CollisionEngine() engine:Init(balls, tableData.PocketPoints, tableData.Vertexs) "
        "engine.firstCollistionBall = 0\n" +
        LayoutScript(shot));
    const binding::LuaResults got = Run(kPlayAndReport);
    // RunToRest is an argument, so it has finished before FinalState reads the balls through its
    // reference.
    const std::vector<double> expected = FinalState(shot, shot.RunToRest());
    ASSERT_EQ(got.size(), expected.size());
    // The printed index tells what differs: 0 is the number of calls, 1 the first ball struck, 2
    // to 19 belong to ball 0, and ball 1 starts at 20.
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(SameBits(got[i].As<double>(), expected[i])) << i;
    // Guards against both sides agreeing on a shot that hardly moved.
    EXPECT_GT(expected[0], 50) << "the shot must last";
    EXPECT_NE(expected[1], 0) << "the cue ball must strike a ball";
  }
}

}  // namespace
}  // namespace billiards_lua_test
