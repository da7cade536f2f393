-- Entry scene of the demo game: counts engine calls for a few frames, runs a
-- step sequence, then quits the app.
local Log = require("framework.Log")

local TAG = "VantoScene"
local FRAMES_TO_RUN = 8

local scene = { frames = 0, lateFrames = 0, fixedSteps = 0, sequenceSteps = 0, sequenceDone = false }

function scene:Awake(behaviour)
  Log.Info(TAG, "Awake")
end

function scene:Start(behaviour)
  Log.Info(TAG, "Start")
  local runner = behaviour.gameObject:AddComponent(LuaCoroutineRunner)
  runner:StartCoroutine(function()
    for step = 1, 3 do
      scene.sequenceSteps = step
      coroutine.yield()
    end
    scene.sequenceDone = true
    Log.Info(TAG, "sequence finished after " .. scene.sequenceSteps .. " steps")
  end)
end

function scene:Update(behaviour)
  self.frames = self.frames + 1
  if self.frames >= FRAMES_TO_RUN and self.sequenceDone then
    Log.Info(TAG, string.format("quitting after %d frames, %d late frames, %d fixed steps",
      self.frames, self.lateFrames, self.fixedSteps))
    Engine.Application.Quit(0)
  end
end

function scene:LateUpdate(behaviour)
  self.lateFrames = self.lateFrames + 1
end

function scene:FixedUpdate(behaviour)
  self.fixedSteps = self.fixedSteps + 1
end

function scene:OnApplicationQuit()
  Log.Info(TAG, "OnApplicationQuit")
end

-- The main camera's bridge only forwards app events to this table, so the
-- scene's frame calls come from a behaviour of its own.
local root = Engine.GameObject("VantoScene")
local behaviour = LuaBehaviour.Create(root, scene)
behaviour:PreloadLuaFunctionAndSetEnabled("Update")
behaviour:PreloadLuaFunctionAndSetEnabled("LateUpdate")
behaviour:PreloadLuaFunctionAndSetEnabled("FixedUpdate")

return scene
