-- The engine classes scripts reach beyond the scene objects: maths values,
-- device services, preferences, events, scene loads and the animator with
-- AnimaEvents.
local t = require("testing")
local E = Engine

-- Maths values.
local q = E.Quaternion.Euler(0, 0, 90)
local turned = E.Quaternion.MultiplyVector(q, E.Vector3(1, 0, 0))
t.equal(E.Mathf.Approximately(turned.y, 1), true, "Euler(0, 0, 90) turns x onto y")
t.equal(E.Mathf.Approximately(E.Quaternion.Angle(q, E.Quaternion.identity), 90), true, "Angle")
local back = E.Quaternion.Multiply(q, E.Quaternion.Inverse(q))
t.equal(E.Mathf.Approximately(back.w, 1), true, "q * q^-1")
local holder = E.GameObject("Turned")
holder.transform.rotation = q
t.equal(E.Mathf.Approximately(holder.transform.eulerAngles.z, 90), true, "Transform.rotation")
t.equal(E.Color.Lerp(E.Color.black, E.Color.white, 0.5).g, 0.5, "Color.Lerp")
t.equal(E.Vector4(1, 2, 2, 4).magnitude, 5, "Vector4.magnitude")
local box = E.Bounds(E.Vector3(0, 0, 0), E.Vector3(2, 2, 2))
t.equal(box:Contains(E.Vector3(1, 1, 1)), true, "an edge is inside")
box:Encapsulate(E.Vector3(3, 0, 0))
t.equal(box.max.x, 3, "Encapsulate")
t.equal(E.Mathf.Clamp(5, 10, 1), 10, "Clamp with its bounds swapped does not crash")
t.equal(E.Mathf.RoundToInt(2.5), 2, "halves to even")
t.fails(function() E.Mathf.FloorToInt(1 / 0) end, "Engine.Mathf.FloorToInt: ", "an infinite value")

-- The device and the app.
t.equal(E.SystemInfo.processorCount >= 1, true, "processorCount")
t.equal(type(E.SystemInfo.deviceModel), "string", "deviceModel")
t.equal(E.Application.platform, E.RuntimePlatform.LinuxPlayer, "platform")
t.equal(type(E.Application.systemLanguage), "number", "systemLanguage")

-- Preferences by kind; what is saved is in the data folder.
E.PlayerPrefs.SetInt("engine.score", 12)
E.PlayerPrefs.SetString("engine.name", "Ana")
t.equal(E.PlayerPrefs.GetInt("engine.score"), 12, "GetInt")
t.equal(E.PlayerPrefs.GetInt("engine.name", -1), -1, "another kind reads as the default")
t.equal(E.PlayerPrefs.Save(), true, "Save")
local saved = io.open(E.Application.persistentDataPath .. "/PlayerPrefs.json"):read("a")
t.equal(saved:find('"engine.score"', 1, true) ~= nil, true, "on disk")
E.PlayerPrefs.DeleteAll()
E.PlayerPrefs.Save()

-- Events: listeners in order, removed by the same function.
local heard = {}
local event = E.StringEvent()
local function first(s) heard[#heard + 1] = "first " .. s end
event:AddListener(first)
event:AddListener(function(s) heard[#heard + 1] = "second " .. s end)
event:Invoke("a")
event:RemoveListener(first)
event:Invoke("b")
t.equal(table.concat(heard, ","), "first a,second a,second b", "StringEvent")
t.equal(event.listenerCount, 1, "listenerCount")

-- Scenes beside the first one (loading the first scene again restarts the
-- game: restart_test.lua).
t.equal(E.SceneManager.LoadSceneAsync("Nowhere"), nil, "an unregistered scene")
t.equal(E.SceneManager.LoadScene(7), false, "a build index without a scene")
local unloaded
E.SceneManager.sceneUnloaded:AddListener(function(scene) unloaded = scene.name end)
local extra = E.SceneManager.CreateScene("Extra")
t.equal(E.SceneManager.sceneCount, 2, "two scenes")
t.equal(extra.buildIndex, -1, "a scene made at run time")
local inExtra = E.GameObject("InExtra")
t.equal(E.SceneManager.MoveGameObjectToScene(inExtra, extra), true, "MoveGameObjectToScene")
t.equal(extra.rootCount, 1, "its root")
t.equal(E.SceneManager.UnloadSceneAsync(extra).isDone, true, "unloaded at once")
t.equal(unloaded, "Extra", "sceneUnloaded")
t.equal(QuendaObjectExtensions.IsDestroyed(inExtra), true, "its objects went with it")
t.equal(E.SceneManager.UnloadSceneAsync(E.SceneManager.GetActiveScene()), nil, "the last scene stays")
E.SceneManager.sceneUnloaded:RemoveAllListeners()

-- The animator plays a state; its end event reaches AnimaEvents, which stops it,
-- and a LuaBehaviour's table, by the event's name.
local door = E.GameObject("Door")
local animator = door:AddComponent(E.Animator)
door:AddComponent(AnimaEvents)
local calls = {}
LuaBehaviour.Create(door, { EndAnim = function(self, behaviour) calls[#calls + 1] = behaviour.gameObject.name end })
t.equal(animator:AddState("Open", 0.05), true, "AddState")
animator:AddEvent("Open", 0.05, "EndAnim")
t.equal(animator:Play("Open"), true, "Play")
t.equal(animator:GetCurrentAnimatorStateInfo():IsName("Open"), true, "the state playing")
t.frames(10)
t.equal(animator.enabled, false, "EndAnim switched the animator off")
t.equal(table.concat(calls, ","), "Door", "the table's EndAnim ran once")
t.equal(animator:GetCurrentAnimatorStateInfo().normalizedTime, 1, "stopped at its end")

-- Colours reach the renderers.
local tinted = E.GameObject("Tinted"):AddComponent(E.SpriteRenderer)
tinted.color = E.Color(1, 0, 0, 0.5)
t.equal(tinted.color.a, 0.5, "SpriteRenderer.color")
tinted.material.color = E.Color.blue
t.equal(tinted.material:GetColor("_Color"):Equals(E.Color.blue), true, "Material.color is _Color")
local other = E.GameObject("Other"):AddComponent(E.SpriteRenderer)
t.equal(other.sharedMaterial.color:Equals(E.Color.white), true, "the shared material keeps its colour")
