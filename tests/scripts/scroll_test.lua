-- The recycling list's cell index events, as scripts listen to them.
local t = require("testing")

local listObject = Engine.GameObject("List")
local list = listObject:AddComponent(RecyclingListView)
local filled = {}
local function onFilled(l, cell, idx)
  t.equal(l.cellCount >= 0, true, "the list comes first")
  filled[#filled + 1] = cell.name .. ":" .. idx
end
list.indexLuaEvent:AddListener(onFilled)
list:Fill(3)
t.equal(table.concat(filled, " "), "Cell:0 Cell:1 Cell:2", "script-facing event")
t.equal(list.cellCount, 3, "cells shown")

-- Each cell's own event exists once the cell has started.
t.frames(1)
local perCell = {}
for i = 0, 2 do
  local callback = list.transform:GetChild(i).gameObject:GetComponent(ScrollCellIndexCallback)
  callback.OnScrollCellIndexEvent:AddListener(function(idx) perCell[#perCell + 1] = idx end)
end
filled = {}
list:Fill(2)
t.equal(table.concat(filled, " "), "Cell:0 Cell:1", "refill")
t.equal(#perCell, 2, "cells' own events")

list.indexLuaEvent:RemoveListener(onFilled)
list:Fill(1)
t.equal(#filled, 2, "listener removed")

-- An event a script sets before the cell starts is kept.
local cellObject = Engine.GameObject("Custom")
local callback = cellObject:AddComponent(ScrollCellIndexCallback)
local event = ScrollCellIndexEvent()
callback.OnScrollCellIndexEvent = event
local got = {}
event:AddListener(function(idx) got[#got + 1] = idx end)
t.frames(1)
t.equal(callback.OnScrollCellIndexEvent, event, "event kept at start")
callback:ScrollCellIndex(9)
t.equal(got[1], 9, "ScrollCellIndex")

-- Destroying the cell drops its listeners and its event.
Engine.Object.Destroy(cellObject)
t.frames(1)
t.equal(event.listenerCount, 0, "listeners after destroy")

-- Destroying the list drops the script-facing listeners.
local luaEvent = list.indexLuaEvent
luaEvent:AddListener(onFilled)
Engine.Object.Destroy(listObject)
t.frames(1)
t.equal(luaEvent.listenerCount, 0, "list listeners after destroy")
