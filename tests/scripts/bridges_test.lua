-- The behaviour bridges driven from a script over real frames.
local t = require("testing")

-- LuaBehaviour: "Awake" at Create, "Start" when the object starts, frame
-- calls only while enabled, "OnDestroy" with the table and the behaviour.
local calls = {}
local scene = {}
for _, name in ipairs({ "Awake", "Start", "Update", "LateUpdate", "FixedUpdate", "OnDestroy" }) do
  scene[name] = function(self, behaviour)
    t.equal(self, scene, name .. " self")
    calls[#calls + 1] = name .. (behaviour.enableCallUpdate and "+" or "")
  end
end
local holder = Engine.GameObject("Holder")
local behaviour = LuaBehaviour.Create(holder, scene)
t.equal(table.concat(calls, " "), "Awake", "after Create")
t.equal(behaviour:GetLuaTable(), scene, "GetLuaTable")
t.frames(2)
t.equal(table.concat(calls, " "), "Awake Start", "nothing forwarded while disabled")

calls = {}
behaviour:PreloadLuaFunctionAndSetEnabled("Update")
behaviour:PreloadLuaFunction("update")
t.equal(behaviour.enableCallUpdate, true, "enabled by preloading")
t.equal(behaviour.enableCallLateUpdate, false, "late flag untouched")
t.frames(1)
t.equal(table.concat(calls, " "), "Update+", "one frame with Update enabled")

calls = {}
behaviour.enableCallUpdate = false
behaviour.enableCallLateUpdate = true
local a, b = behaviour:CallLuaFunction("Sum", 1, 2)
t.equal(a, nil, "a missing function gives nothing")
scene.Sum = function(self, x, y) return x + y, "sum" end
a, b = behaviour:CallLuaFunction("Sum", scene, 2, 3)
t.equal(a, 5, "CallLuaFunction result")
t.equal(b, "sum", "CallLuaFunction second result")
Engine.Object.Destroy(holder)
t.frames(1)
t.equal(table.concat(calls, " "), "LateUpdate OnDestroy", "last frame and destroy")
t.fails(function() behaviour:GetLuaTable() end, "attempt to use a destroyed LuaBehaviour", "after destroy")

-- LuaLooper: global functions, fetched when linked.
local looped = { Update = 0, LateUpdate = 0 }
function Update(dt, unscaled)
  t.equal(type(dt), "number", "Update dt")
  t.equal(unscaled, Engine.Time.unscaledDeltaTime, "Update unscaled dt")
  looped.Update = looped.Update + 1
end
function LateUpdate() looped.LateUpdate = looped.LateUpdate + 1 end
local looperObject = Engine.GameObject("Looper")
local looper = looperObject:AddComponent(LuaLooper)
looper:LinkToLua(LuaModule.Instance.ENV)
t.frames(3)
t.equal(looped.Update, 3, "looper Update calls")
-- Linked during this frame's sequence pass: its late calls start next frame.
t.equal(looped.LateUpdate, 2, "looper LateUpdate calls")
looper:Destroy()
t.frames(2)
t.equal(looped.Update, 3, "no calls after Destroy()")
t.equal(QuendaObjectExtensions.IsDestroyed(looper), false, "Destroy() keeps the component")
Update, LateUpdate = nil, nil

-- A link without an environment fails and removes the component.
local failing = looperObject:AddComponent(LuaLooper)
t.fails(function() failing:LinkToLua(nil) end, "no Lua environment given", "LinkToLua(nil)")
t.frames(1)
t.equal(QuendaObjectExtensions.IsDestroyed(failing), true, "failed looper removed")

-- LuaCoroutineRunner runs script functions as step sequences.
local runner = Engine.GameObject("Runner"):AddComponent(LuaCoroutineRunner)
local steps = 0
local inner = runner:StartCoroutine(function()
  for step = 1, 3 do steps = step coroutine.yield() end
end)
local waited = false
runner:StartCoroutine(function()
  coroutine.yield(inner)
  waited = steps == 3
end)
t.equal(inner.isRunning, true, "sequence running")
t.frames(5)
t.equal(steps, 3, "sequence steps")
t.equal(inner.isRunning, false, "sequence ended")
t.equal(waited, true, "a sequence waited for another")
