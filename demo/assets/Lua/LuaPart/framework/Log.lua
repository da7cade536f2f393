-- Tagged log lines for the demo's scripts, in the same "[tag]:message" form
-- the native side writes.
local Debug = Engine.Debug

local Log = {}

function Log.Info(tag, message) Debug.Log("[" .. tag .. "]:" .. message) end
function Log.Warning(tag, message) Debug.LogWarning("[" .. tag .. "]:" .. message) end
function Log.Error(tag, message) Debug.LogError("[" .. tag .. "]:" .. message) end

return Log
