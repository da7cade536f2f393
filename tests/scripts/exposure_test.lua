-- Every own class of the game shell and the script host is reachable from a
-- script by its name; the internal ones are not.
local t = require("testing")

for _, name in ipairs({ "OrvGame", "StartGame", "QuendaObjectExtensions", "OrvRuntimeSettings", "RebootHelper",
                        "LuaModule", "LuaBehaviour", "LuaLooper", "LuaCoroutineRunner", "ScrollCellIndexCallback",
                        "ScrollCellIndexEvent", "ScrollCellIndexLuaEvent" }) do
  t.equal(type(_G[name]), "table", name)
end

for _, name in ipairs({ "XxteaCipher", "LuaFileDecryptor", "OrvLogHelper", "OrvPathHelper", "BaseLuaFileLoader",
                        "RuntimeLuaFileLoader", "LuaConst", "UILuaBridge", "GameGenConfig" }) do
  t.equal(_G[name], nil, name)
end

-- Static members are used without an object.
local game = OrvGame.Instance
t.equal(game.gameObject.name, "StartGame", "OrvGame.Instance")
t.equal(type(game.Dispose), "function", "OrvGame.Dispose")
t.equal(QuendaObjectExtensions.IsDestroyed(game), false, "IsDestroyed(game)")
t.equal(QuendaObjectExtensions.IsDestroyed(nil), true, "IsDestroyed(nil)")
t.equal(LuaModule.Instance:DoString("return 6 * 7"), 42, "LuaModule.Instance:DoString")
t.equal(game.LuaModule:DoString("return 'same environment'"), "same environment", "game.LuaModule")
t.equal(type(LuaModule.ReleaseInstance), "function", "LuaModule.ReleaseInstance")
t.equal(RebootHelper.RetriveDontDestroyOnLoadObjects(nil).Count, 1, "persistent roots")
t.equal(type(RebootHelper.UndoDontDestoryOnLoadObjectsMark), "function", "UndoDontDestoryOnLoadObjectsMark")
t.equal(OrvRuntimeSettings.skipVantoCheck, false, "skipVantoCheck")
t.equal(OrvRuntimeSettings.skipPhpUpdateBroadcast, false, "skipPhpUpdateBroadcast")
-- Left out of what scripts see.
t.equal(OrvRuntimeSettings.InitSettings, nil, "InitSettings")

-- The component classes go through AddComponent.
local holder = Engine.GameObject("Holder")
t.equal(holder:AddComponent(LuaCoroutineRunner).gameObject.name, "Holder", "LuaCoroutineRunner")
t.equal(holder:AddComponent(LuaLooper).gameObject.name, "Holder", "LuaLooper")
t.equal(holder:AddComponent(ScrollCellIndexCallback).gameObject.name, "Holder", "ScrollCellIndexCallback")
t.fails(function() holder:AddComponent(LuaBehaviour) end, "cannot be added by scripts", "AddComponent(LuaBehaviour)")
t.equal(LuaBehaviour.Create(holder, {}).gameObject.name, "Holder", "LuaBehaviour.Create")
t.equal(ScrollCellIndexEvent().listenerCount, 0, "ScrollCellIndexEvent()")
t.equal(ScrollCellIndexLuaEvent().listenerCount, 0, "ScrollCellIndexLuaEvent()")
