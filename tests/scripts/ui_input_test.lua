-- Input and UI as scripts use them: a menu built from script, pressed and
-- dragged through Engine.Input, and the camera's screen conversions.
local t = require("testing")

t.equal(Engine.Screen.width, 900, "screen width")
t.equal(Engine.Screen.height, 500, "screen height")

local camera = Engine.Camera.main
camera.orthographicSize = 2.5
camera.transform.position = Engine.Vector3(1, 0, -10)
local world = camera:ScreenToWorldPoint(Engine.Vector3(450, 250, 10))
t.equal(world.x, 1, "screen centre is the camera's x")
t.equal(world.z, 0, "z is the distance in front")
local screen = camera:WorldToScreenPoint(Engine.Vector3(2, 1, 0))
t.equal(screen.x, 550, "a unit is a hundred pixels")
t.equal(screen.y, 350, "y up")

local canvas = Engine.GameObject("Menu"):AddComponent(Engine.Canvas)
local function Element(name, x, y, w, h, parent)
  local go = Engine.GameObject(name)
  go.transform:SetParent((parent or canvas).transform)
  go.transform.localPosition = Engine.Vector3(x, y, 0)
  Engine.RectTransform.Of(go).sizeDelta = Engine.Vector2(w, h)
  return go
end

local play = Element("Play", 100, 100, 80, 40)
play:AddComponent(Engine.Image).color = Engine.Color(0.2, 0.5, 0.2)
local label = Element("Label", 0, 0, 80, 40, play):AddComponent(Engine.Text)
label.text = "Play"
label.alignment = Engine.TextAnchor.MiddleCenter
label.fontSize = 18
t.equal(label.preferredWidth, 48, "four cells of 6 × 9 at 18 pixels a line")
local clicks = 0
local button = play:AddComponent(Engine.Button)
local onClick = function() clicks = clicks + 1 end
button.onClick:AddListener(onClick)

Engine.Input.SendPointer("press", 110, 95)
Engine.Input.SendPointer("release", 90, 105)
coroutine.yield()
t.equal(clicks, 1, "pressed and released on the button")
t.equal(Engine.EventSystem.Raycast(Engine.Vector2(100, 100)).name, "Label", "the label is in front")
t.equal(Engine.EventSystem.Raycast(Engine.Vector2(300, 300)), nil, "nothing there")
button:Press()
t.equal(clicks, 2, "pressed from code")
button.onClick:RemoveListener(onClick)
button:Press()
t.equal(clicks, 2, "removed by the same function")

local track = Element("Track", 400, 100, 200, 20)
track:AddComponent(Engine.Image)
local slider = track:AddComponent(Engine.Slider)
slider.maxValue = 100
slider.wholeNumbers = true
local seen = {}
slider.onValueChanged:AddListener(function(v) seen[#seen + 1] = v end)
Engine.Input.SendPointer("press", 350, 100)
coroutine.yield()
Engine.Input.SendPointer("move", 460, 100)
Engine.Input.SendPointer("release", 460, 100)
coroutine.yield()
t.equal(slider.value, 80, "dragged to four fifths")
t.equal(#seen, 2, "two changes")
t.equal(seen[1], 25, "pressed at a quarter")

Engine.Input.SendKey("key_down", "space")
coroutine.yield()
t.equal(Engine.Input.GetKeyDown("space"), true, "key down this frame")
t.equal(Engine.Input.GetKey("space"), true, "held")
coroutine.yield()
t.equal(Engine.Input.GetKeyDown("space"), false, "only the frame it was applied")
t.equal(Engine.Input.mousePosition.x, 460, "the pointer's last position")
t.fails(function() Engine.Input.SendPointer("tap", 1, 2) end, "'tap' is not a pointer event", "bad kind")
t.fails(function() Engine.Input.SendKey("key_down", "Space") end, "'Space' is not a key name", "bad key")
