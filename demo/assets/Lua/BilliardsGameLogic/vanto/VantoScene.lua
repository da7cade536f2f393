-- Entry scene of the demo game: sets up the table, plays a break one step
-- per frame with the balls repainted every frame, then quits the app. Push
-- messages that arrive meanwhile are logged (PushInbox); the cue angle view
-- in the corner logs the aim a press sets (CueAim).
local Log = require("framework.Log")
local BreakTable = require("vanto.BreakTable")
local DemoVersion = require("vanto.DemoVersion")
local CueAim = require("vanto.CueAim")
local PushInbox = require("vanto.PushInbox")

local TAG = "VantoScene"
local FRAMES_AFTER_STOP = 10

local scene = { frames = 0, lateFrames = 0, fixedSteps = 0, stoppedAt = nil }

function scene:Awake(behaviour)
  Log.Info(TAG, "Awake")
end

function scene:Start(behaviour)
  Log.Info(TAG, "Start")
  Log.Info(TAG, "content version " .. DemoVersion.Version)
  self.table = BreakTable.New()
  self.inbox = PushInbox.New(behaviour.gameObject)
  self.aim = CueAim.New(4.05, -2.05)
end

function scene:Update(behaviour)
  self.frames = self.frames + 1
  self.aim:Update()
  if self.stoppedAt == nil and not self.table:Step() then self.stoppedAt = self.frames end
  if self.stoppedAt ~= nil and self.frames >= self.stoppedAt + FRAMES_AFTER_STOP then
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
