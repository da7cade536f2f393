-- The cue ball's face in the bottom-right corner: a disc with the engine's
-- cue angle view, whose marker follows presses and drags inside it. The
-- aim is logged whenever the marker moves, as the game would read it.
local Log = require("framework.Log")

local TAG = "CueAim"
local SIZE = 64            -- the disc's texture, pixels a side
local DIAMETER = 0.7       -- scene units
local CROSS = 9            -- the marker's texture, pixels a side

local CueAim = {}
CueAim.__index = CueAim

local function Texture(side, paint)
  local texture = Engine.Texture2D(side, side)
  for y = 0, side - 1 do
    for x = 0, side - 1 do texture:SetPixel(x, y, paint(x, y)) end
  end
  texture:Apply()
  return texture
end

local function Sprite(object, texture, pixelsPerUnit, order)
  local renderer = object:AddComponent(Engine.SpriteRenderer)
  renderer.sprite = Engine.Sprite.Create(texture, Engine.Rect(0, 0, texture.width, texture.height),
    Engine.Vector2(0.5, 0.5), pixelsPerUnit)
  renderer.sortingOrder = order
  return renderer
end

function CueAim.New(x, y)
  local clear, white, rim = Engine.Color32(0, 0, 0, 0), Engine.Color32(240, 240, 232, 255),
    Engine.Color32(90, 90, 90, 255)
  local centre = (SIZE - 1) / 2
  local disc = Texture(SIZE, function(px, py)
    local d = math.sqrt((px - centre) ^ 2 + (py - centre) ^ 2)
    if d > SIZE / 2 then return clear elseif d > SIZE / 2 - 2 then return rim else return white end
  end)
  local red = Engine.Color32(200, 30, 30, 255)
  local cross = Texture(CROSS, function(px, py)
    if px == (CROSS - 1) / 2 or py == (CROSS - 1) / 2 then return red else return clear end
  end)

  local self = setmetatable({}, CueAim)
  self.disc = Engine.GameObject("CueAngleView")
  self.disc.transform.position = Engine.Vector3(x, y, -1)
  Sprite(self.disc, disc, SIZE / DIAMETER, 10)
  self.cross = Engine.GameObject("Cross")
  self.cross.transform:SetParent(self.disc.transform)
  self.cross.transform.localPosition = Engine.Vector3(0, 0, -0.01)
  Sprite(self.cross, cross, CROSS / 0.12, 11)
  self.view = self.disc:AddComponent(Billiards.CueAngleView)
  self.view.Cross = self.cross
  self.last = self.cross.transform.localPosition
  return self
end

-- Logs the marker's position (in disc units, the disc's radius being 0.35) when it has moved.
function CueAim:Update()
  local at = self.cross.transform.localPosition
  if at.x ~= self.last.x or at.y ~= self.last.y then
    self.last = at
    Log.Info(TAG, string.format("cue aim %.3f %.3f", at.x, at.y))
  end
end

return CueAim
