-- Lists and objects as scripts walk them: pairs over an object gives its
-- members, over a list its items; a Lua table where a list object is needed
-- says how to build one.
local t = require("testing")

local ball = Billiards.LogicalBall(11)
local members = {}
for name, value in pairs(ball) do members[name] = value end
t.equal(members.radius, 11, "a field's value")
t.equal(type(members.Move), "function", "a method")
t.equal(members.position, ball.position, "an object field, shared")
t.equal(members.IsMoving, false, "a property")
t.equal(members.GetInstanceID, nil, "no members of other classes")
local names = {}
for name in pairs(Engine.Vector3(1, 2, 3)) do names[#names + 1] = name end
t.equal(table.concat(names, ","), "magnitude,x,y,z", "members in name order")
local object = Engine.GameObject("Walked")
local found = {}
for name in pairs(object) do found[name] = true end
t.equal(found.name and found.SetActive and found.GetInstanceID and true, true, "a base class's members too")
Engine.Object.DestroyImmediate(object)
t.fails(function() for _ in pairs(object) do end end, "attempt to use a destroyed GameObject", "a destroyed object")

-- Over a list, the items from index 0; ipairs stops at the end.
local numbers = System.List.Int({ 5, 6, 7 })
local seen = {}
for i, v in pairs(numbers) do seen[#seen + 1] = i .. "=" .. v end
t.equal(table.concat(seen, " "), "0=5 1=6 2=7", "pairs over a list")
local count = 0
for _ in ipairs(numbers) do count = count + 1 end
t.equal(count, 3, "ipairs over a list")

-- Lists of each kind scripts build.
t.equal(System.List.Double({ 0.5 })[0], 0.5, "Double")
t.equal(System.List.String({ "a", "b" }).Count, 2, "String")
local any = System.List.Object({ 1, "two", nil, ball })
t.equal(any.Count, 4, "Object keeps a nil")
t.equal(any[3], ball, "any value")
any:Add(true)
t.equal(any[4], true, "Add")
t.equal(System.List.EngineObject({ Engine.GameObject("A") })[0].name, "A", "EngineObject")
t.fails(function() System.List.Int({ 1, "x" }) end, "element 2", "a wrong element")

-- A member that keeps the list it is given refuses a table and says how.
local engine = Billiards.CollisionEngine()
local balls = System.List.LogicalBall({ ball })
local points = System.List.Number2D({ Billiards.Number2D(0, 0) })
local refused = t.fails(function() engine:Init({ ball }, points, points) end, "List expected, got table", "a table")
t.equal(refused:find("build one with System.List.LogicalBall({...})", 1, true) ~= nil, true, refused)
t.fails(function() engine:Init(balls, { Billiards.Number2D(0, 0) }, points) end, "System.List.Number2D", "points")
engine:Init(balls, points, points)
-- A member that takes a list by value copies a Lua sequence.
t.equal(RebootHelper.RetriveDontDestroyOnLoadObjects({ "StartGame" }).Count, 0, "a sequence by value")
