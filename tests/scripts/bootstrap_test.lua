-- The boot as a script sees it: when it starts, the current game, the runtime
-- flags and the reboot helper.
local t = require("testing")

-- The game woke in frame 0; the entry starts after two waited frames.
t.equal(Engine.Time.frameCount, 2, "entry frame")

local game = OrvGame.Instance
t.equal(game.gameObject.name, "StartGame", "current game")
t.equal(QuendaObjectExtensions.IsDestroyed(game.gameObject), false, "game object alive")

OrvRuntimeSettings.skipPhpUpdateBroadcast = true
t.equal(OrvRuntimeSettings.skipPhpUpdateBroadcast, true, "flag set by a script")
OrvRuntimeSettings.skipPhpUpdateBroadcast = false

local persistent = RebootHelper.RetriveDontDestroyOnLoadObjects(nil)
t.equal(persistent.Count, 1, "persistent roots")
t.equal(persistent[0].name, "StartGame", "the start-up object is persistent")
t.equal(RebootHelper.RetriveDontDestroyOnLoadObjects({ "StartGame" }).Count, 0, "white-listed")
RebootHelper.UndoDontDestoryOnLoadObjectsMark({})
t.equal(Engine.GameObject.Find("UndoDontDestoryOnLoad").transform.childCount, 0, "empty holder")
RebootHelper.UndoDontDestoryOnLoadObjectsMark(nil)

-- A destroyed object fails clearly when used.
local gone = Engine.GameObject("Gone")
Engine.Object.DestroyImmediate(gone)
t.equal(QuendaObjectExtensions.IsDestroyed(gone), true, "IsDestroyed")
t.fails(function() return gone.name end, "attempt to use a destroyed GameObject (reading 'name')", "destroyed member")
