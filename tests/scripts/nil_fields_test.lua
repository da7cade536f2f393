-- Nil put into every object field a script can set, then every method called:
-- each is refused with an error naming the member, or runs; nothing crashes.
-- Run under the sanitizers too. Also how lists behave from scripts.
local t = require("testing")
local B = Billiards

B.TableData.BallData_BallMaskTextureClass = Engine.Texture2D(64, 64)
B.TableData.ShadowBitmapClass = Engine.Texture2D(8, 8)
B.TableData.HighlightClass = Engine.Texture2D(8, 8)
B.TableData.BallData_ballNumberClass = Engine.Texture2D(16, 16 * 15)

local function fresh()
  local tableData = B.TableData()
  tableData:InitBalls()
  local ball = tableData.AllBallArr[1]
  local engine = B.CollisionEngine()
  engine:Init(tableData.AllBallArr, tableData.PocketPoints, tableData.Vertexs)
  return {
    ball = ball,
    visual = B.VisualBall(ball),
    engine = engine,
    cell = Engine.GameObject("Cell"):AddComponent(ScrollCellIndexCallback),
    list = Engine.GameObject("List"):AddComponent(RecyclingListView),
  }
end

-- What each object's methods are called with.
local cases = {
  { object = "ball", fields = { "position", "velocity", "w", "rotation", "visualBall" },
    calls = { { "Init" }, { "Move", 0.015 }, { "Rotate", 0.015 }, { "StopMoving" }, { "UpdateVisualBall" } } },
  { object = "visual", fields = { "_ballData", "_ballRender", "texture2D", "view", "shadowView", "hightLightView" },
    calls = { { "RenderBall", "ball" } } },
  { object = "engine", fields = { "allCollisionList", "curTimeCollisionList" },
    calls = { { "RunBallCollision", 0.015 }, { "FindTableFistCollisionBall", 0.015 },
              { "FindFirstCollisionBall", "ball", 0.015 }, { "UpdateAllVelocity", 0.015 } } },
  { object = "cell", fields = { "OnScrollCellIndexEvent" }, calls = { { "ScrollCellIndex", 3 } } },
  { object = "list", fields = { "indexLuaEvent" }, calls = { { "Fill", 2 } } },
}

for _, case in ipairs(cases) do
  for _, field in ipairs(case.fields) do
    local objects = fresh()
    local object = objects[case.object]
    local ok, err = pcall(function() object[field] = nil end)
    if not ok then
      t.equal(tostring(err):find(field, 1, true) ~= nil, true, case.object .. "." .. field .. ": " .. tostring(err))
    end
    for _, call in ipairs(case.calls) do
      local args = {}
      for i = 2, #call do args[#args + 1] = objects[call[i]] or call[i] end
      local called, message = pcall(object[call[1]], object, table.unpack(args))
      if not called then
        t.equal(type(message), "string", case.object .. "." .. field .. " then " .. call[1])
      end
    end
  end
end

-- The painter's buffers refuse nil by name.
local objects = fresh()
t.fails(function() objects.visual.texture2D = nil end, "bad value for 'Billiards.VisualBall.texture2D'")
t.fails(function() objects.visual._ballData = nil end, "'Billiards.VisualBall._ballData' (List expected, got nil)")

-- Lists: #, ipairs and pairs walk the items from 0, without raising at the end.
local balls = B.TableData()
balls:InitBalls()
local list = balls.AllBallArr
t.equal(#list, list.Count, "#list")
local seen = 0
for i, ball in ipairs(list) do
  t.equal(ball, list[i], "ipairs item " .. i)
  seen = seen + 1
end
t.equal(seen, list.Count, "ipairs count")
seen = 0
for _ in pairs(list) do seen = seen + 1 end
t.equal(seen, list.Count, "pairs count")
t.fails(function() return list[99] end, "index 99 out of range", "list[99]")
local ints = System.List.Int({ 1, 2, 3 })
ints:Add(4)
t.equal(ints.Count, 4, "System.List.Int")

-- BallData.colors is live.
local before = B.BallData.colors[0]
B.BallData.colors[0] = 0x123456
t.equal(B.BallData.colors[0], 0x123456, "colors[0] written")
B.BallData.colors[0] = before
t.fails(function() return B.BallData.colors[8] end, "colour index 8 out of range (8 colours)")
print("nil_fields_test.lua: passed")
