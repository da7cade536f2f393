-- Plays a short shot through the script interface, one engine step per frame
-- as the game does, and checks that it ends bit for bit where orv-sim ends the
-- same shot (tests/lua/billiards/short_shot.cmake runs both steps):
--
--   orv-player run short_shot.lua write SHOT_JSON      the shot for orv-sim
--   orv-player run short_shot.lua compare ORV_SIM_JSON  play it, compare
--
-- Exit code 0 when every ball matches, 1 on a mismatch, 2 on bad arguments.

local mode, path = arg[1], arg[2]
if (mode ~= "write" and mode ~= "compare") or not path then
  io.stderr:write("usage: orv-player run short_shot.lua write SHOT_JSON | compare ORV_SIM_JSON\n")
  os.exit(2)
end

local B = Billiards
local TIME = B.BallEngineConfig.TIME

-- Six balls: the cue ball struck with spin straight at ball 1, which runs
-- into the bottom right pocket; the others stand in the way of what follows.
local layout = {
  {x = 92, y = 40, vx = 1040, vy = 550, wx = 3, wy = 40, wz = -25},
  {x = 300, y = 150},
  {x = -200, y = -100},
  {x = -300, y = 120},
  {x = 150, y = -150},
  {x = 0, y = 0},
}

local savedCount = B.BallEngineConfig.BALL_COUNT
B.BallEngineConfig.BALL_COUNT = #layout
local tableData = B.TableData()
tableData:InitBalls()
B.BallEngineConfig.BALL_COUNT = savedCount
local balls = tableData.AllBallArr
for i, spot in ipairs(layout) do
  local ball = balls[i - 1]
  ball.position:Reset(spot.x, spot.y)
  ball.velocity:Reset(spot.vx or 0, spot.vy or 0)
  ball.w:Reset(spot.wx or 0, spot.wy or 0, spot.wz or 0)
end

-- The same start for orv-sim; %.17g reads back to the same double.
local function num(v) return string.format("%.17g", v) end
local shotJson = {}
for i = 0, balls.Count - 1 do
  local b = balls[i]
  shotJson[#shotJson + 1] = string.format('{"x":%s,"y":%s,"vx":%s,"vy":%s,"w":{"x":%s,"y":%s,"z":%s}}',
    num(b.position.x), num(b.position.y), num(b.velocity.x), num(b.velocity.y), num(b.w.x), num(b.w.y), num(b.w.z))
end
if mode == "write" then
  local shotFile = assert(io.open(path, "w"))
  shotFile:write(string.format('{"time":%s,"balls":[%s]}\n', num(TIME), table.concat(shotJson, ",")))
  shotFile:close()
  os.exit(0)
end

local engine = B.CollisionEngine()
engine:Init(balls, tableData.PocketPoints, tableData.Vertexs)
engine.firstCollistionBall = 0

local returns = {}
local captured = {}
repeat
  local moving = engine:RunBallCollision(TIME)
  returns[#returns + 1] = moving and "1" or "0"
  for i = 0, balls.Count - 1 do
    local b = balls[i]
    if b.state == B.LogicalBall.nSTATE_IN_POCKET and not captured[i] then
      captured[i] = #returns
      print(string.format("call %d: ball %d captured by pocket %d", #returns, i, b.pocketNum))
    end
  end
  coroutine.yield()
until not moving or #returns >= 100000

-- Reading orv-sim's result.
local simFile = assert(io.open(path, "r"))
local out = simFile:read("a")
simFile:close()
if out == "" then
  io.stderr:write("orv-sim wrote nothing to " .. path .. "\n")
  os.exit(1)
end

local function exact(text)
  if text == '"nan"' then return 0 / 0 end
  if text == '"inf"' then return math.huge end
  if text == '"-inf"' then return -math.huge end
  local v = assert(tonumber(text), text) + 0.0
  if v == 0 and text:sub(1, 1) == "-" then v = -0.0 end
  return v
end

local mismatches = 0
local function expect(what, got, want)
  if string.format("%a", got) ~= string.format("%a", want) then
    mismatches = mismatches + 1
    print(string.format("MISMATCH %s: script %a, orv-sim %a", what, got, want))
  end
end

local wantCalls = tonumber(out:match('"calls":(%d+)'))
local wantReturns = out:match('"returns":"([01]*)"')
local wantFirst = tonumber(out:match('"firstCollistionBall":(%-?%d+)'))
expect("calls", #returns, wantCalls)
if table.concat(returns) ~= wantReturns then
  mismatches = mismatches + 1
  print("MISMATCH returns of the calls")
end
expect("firstCollistionBall", engine.firstCollistionBall, wantFirst)

local seen = 0
local ballPattern = '{"number":(%d+),"state":(%-?%d+),"pocketNum":(%-?%d+),"x":([^,]+),"y":([^,]+),"vx":([^,]+),'
  .. '"vy":([^,]+),"w":{"x":([^,]+),"y":([^,]+),"z":([^}]+)},"rotation":%[([^%]]+)%]}'
for number, state, pocketNum, x, y, vx, vy, wx, wy, wz, rotation in out:gmatch(ballPattern) do
  local i = tonumber(number)
  local b = balls[i]
  local tag = "ball " .. i .. " "
  expect(tag .. "state", b.state, tonumber(state))
  expect(tag .. "pocketNum", b.pocketNum, tonumber(pocketNum))
  expect(tag .. "x", b.position.x, exact(x))
  expect(tag .. "y", b.position.y, exact(y))
  expect(tag .. "vx", b.velocity.x, exact(vx))
  expect(tag .. "vy", b.velocity.y, exact(vy))
  expect(tag .. "w.x", b.w.x, exact(wx))
  expect(tag .. "w.y", b.w.y, exact(wy))
  expect(tag .. "w.z", b.w.z, exact(wz))
  local m = b.rotation
  local mine = {m.n11, m.n12, m.n13, m.n21, m.n22, m.n23, m.n31, m.n32, m.n33}
  local k = 0
  for element in rotation:gmatch("[^,]+") do
    k = k + 1
    expect(tag .. "rotation " .. k, mine[k], exact(element))
  end
  expect(tag .. "rotation elements", k, 9)
  print(string.format("ball %d: state %d at (%a, %a)", i, b.state, b.position.x, b.position.y))
  seen = seen + 1
end
expect("balls reported by orv-sim", seen, balls.Count)

-- A shot that ends at once would prove little.
if #returns < 50 or engine.firstCollistionBall ~= 1 or next(captured) == nil then
  mismatches = mismatches + 1
  print(string.format("the shot is too tame: %d calls, first contact %d", #returns, engine.firstCollistionBall))
end

print(string.format("%d calls, first contact ball %d: %s", #returns, engine.firstCollistionBall,
  mismatches == 0 and "the same as orv-sim, bit for bit" or mismatches .. " mismatches"))
os.exit(mismatches == 0 and 0 or 1)
