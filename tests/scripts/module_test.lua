-- The Lua module as scripts use it: running chunks, finding files in the
-- package's search folders, adding folders, refusing precompiled chunks.
local t = require("testing")
local module = LuaModule.Instance

-- The first search folder holding a file wins: Pavex, Lua/LuaPart, Lua/BilliardsGameLogic.
t.equal(require("order.both"), "Pavex", "in all three folders")
t.equal(require("order.part"), "Lua/LuaPart", "in LuaPart and BilliardsGameLogic")
t.equal(require("order/game"), "Lua/BilliardsGameLogic", "in BilliardsGameLogic only")
t.equal(module:DoFile("order.part"), "Lua/LuaPart", "DoFile")
t.fails(function() require("order.absent") end, "module 'order.absent' not found", "require of a missing module")
t.fails(function() module:DoFile("order.absent") end, "DoFile cannot read script file [order.absent]", "DoFile")

-- Folders added by scripts are tried after the built-in ones.
t.fails(function() module:DoFile("extra") end, "extra", "before AddSearchPath")
module:AddSearchPath("Extra\\Mods")
t.equal(module:DoFile("extra"), "Extra/Mods", "after AddSearchPath")
module:RemoveSeachPath("Extra/Mods")
t.fails(function() module:DoFile("extra") end, "extra", "after RemoveSeachPath")

-- Chunks run in the global environment under their name.
module:DoString("sharedValue = 5")
t.equal(sharedValue, 5, "DoString global")
t.fails(function() module:DoString("error('stop')", "@named/chunk") end, "named/chunk:1: stop", "chunk name")
t.fails(function() module:DoString("error('stop')") end, '[string "LuaModule"]:1: stop', "default chunk name")

-- Text only.
local dumped = string.dump(function() return "ran" end)
t.fails(function() module:DoString(dumped) end, "precompiled", "DoString of a precompiled chunk")
local f, err = load(dumped)
t.equal(f, nil, "load of a precompiled chunk")
t.equal(err:find("binary chunk", 1, true) ~= nil, true, "load's message")

-- InitModule again changes nothing; Update ticks.
module:InitModule()
t.equal(require("order.both"), "Pavex", "after a second InitModule")
module:Update()

-- After ReleaseInstance the next module has a new environment; a handle to a
-- released module says so.
LuaModule.ReleaseInstance()
local fresh = LuaModule.Instance
t.equal(fresh:DoString("return sharedValue"), nil, "a new environment")
t.equal(module:DoString("return sharedValue"), 5, "the game still holds its module")
LuaModule.ReleaseInstance()
t.fails(function() fresh:DoString("return 1") end, "the Lua module has been released", "released handle")
