-- The demo's cloud messaging: subscribes through a LuaCloudMessagingBehaviour
-- and logs what the push service hands out. The token itself is not logged.
local Log = require("framework.Log")

local TAG = "PushInbox"

local PushInbox = {}
PushInbox.__index = PushInbox

local function StateName(state)
  for name, value in pairs(CloudMessagingSolutionState) do
    if value == state then return name end
  end
  return tostring(state)
end

function PushInbox:Awake()
  Log.Info(TAG, "Awake")
end

function PushInbox:OnCloudMessagingInitializationResult(state, msg)
  Log.Info(TAG, "cloud messaging " .. StateName(state) .. ": " .. msg)
end

function PushInbox:OnCloudTokenReceived(solutionName, token)
  self.tokens = self.tokens + 1
  Log.Info(TAG, solutionName .. " token received (" .. #token .. " characters)")
end

function PushInbox:OnCloudMessageReceived(solutionName, msg)
  self.messages = self.messages + 1
  Log.Info(TAG, solutionName .. " message received: " .. (msg == nil and "no data" or msg))
end

function PushInbox:OnDestroy()
  Log.Info(TAG, string.format("closed after %d messages and %d tokens", self.messages, self.tokens))
end

function PushInbox.New(holder)
  local self = setmetatable({ messages = 0, tokens = 0 }, PushInbox)
  self.behaviour = LuaCloudMessagingBehaviour.Create(holder, self)
  self.behaviour:CheckAndInitCloudMessaging("Firebase")
  return self
end

return PushInbox
