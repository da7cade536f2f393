-- The demo's table: sets the view settings from the game's images, builds
-- the table view under the main camera, racks the balls and plays a break
-- through the collision engine, one step per frame.
local Log = require("framework.Log")

local TAG = "BreakTable"
local STEP = 0.015
local SCALE = 0.01           -- scene units per table unit: one texture pixel per table unit
local ART = "Textures/Billiards/"

local BreakTable = {}
BreakTable.__index = BreakTable

local function LoadTexture(name)
  local texture = OrvAssetBundleMgr.GetAssetByPath(ART .. name, Engine.Texture2D)
  if texture == nil then error("missing image " .. ART .. name) end
  return texture
end

local function SpriteObject(name, texture, z)
  local object = Engine.GameObject(name)
  local renderer = object:AddComponent(Engine.SpriteRenderer)
  renderer.sprite = Engine.Sprite.Create(texture, Engine.Rect(0, 0, texture.width, texture.height),
    Engine.Vector2(0.5, 0.5))
  object.transform.localPosition = Engine.Vector3(0, 0, z)
  return object
end

-- Ball numbers in rack order, apex first; ball i of the table is ball number i.
local RACK = { 1, 9, 2, 10, 8, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15 }

local function Rack(balls)
  local slot = 1
  for row = 0, 4 do
    for k = 0, row do
      local ball = balls[RACK[slot]]
      ball.position.x = 200 + row * 19.07
      ball.position.y = (k - row / 2) * 22.02
      slot = slot + 1
    end
  end
  local cue = balls[0]
  cue.position.x = -234
  cue.position.y = 0
  cue.velocity.x = 2200
  cue.velocity.y = 6.5
end

-- With OrvRuntimeSettings.useBallShader the balls are drawn by the ball
-- shader: each ball sprite's material gets the shader and the ball's flat
-- image once, and then only the ball's orientation every frame.
local SHADER = "Shaders/Billiards/Ball.shader"
local RIM_BRIGHTNESS = 64     -- the software painter's shade at the rim

local function UseShader(balls)
  local proxies = {}
  for i = 0, balls.Count - 1 do
    local view = balls[i].visualBall
    local image = Engine.Texture2D(view._sourceWidth, view._sourceHeight)
    image:SetPixels32(view._ballData)
    image:Apply(false)
    local proxy = Billiards.BilliardsRenderProxy()
    proxy:Init(image, nil, view.view, RIM_BRIGHTNESS, view._alphaValue, SHADER)
    proxies[i] = proxy
  end
  return proxies
end

-- Places a ball's three sprites and hands its orientation to the shader:
-- what VisualBall.RenderBall does, without painting.
local function ShadeBall(ball, proxy)
  local TableData = Billiards.TableData
  local view = ball.visualBall
  local x, y = ball.position.x * TableData.ScaleX, ball.position.y * TableData.ScaleY
  view.view.transform.localPosition = Engine.Vector3(x, y, TableData.Ball_Layer)
  view.shadowView.transform.localPosition = Engine.Vector3(x, y, TableData.Shadow_Layer)
  view.hightLightView.transform.localPosition = Engine.Vector3(x, y, TableData.Hight_Light_Layer)
  local m = ball.rotation
  proxy:CalcRenderBall(0, 0, m.n11, m.n12, m.n13, m.n21, m.n22, m.n23, m.n33)
end

function BreakTable.New()
  local TableData = Billiards.TableData
  TableData.ScaleX = SCALE
  TableData.ScaleY = SCALE
  TableData.BallData_BallMaskTextureClass = LoadTexture("BallMask.png")
  TableData.BallData_ballNumberClass = LoadTexture("BallNumbers.png")
  TableData.HighlightClass = LoadTexture("Highlight.png")
  TableData.ShadowBitmapClass = LoadTexture("Shadow.png")
  TableData.BallLayer = Engine.GameObject("BallLayer")

  local camera = Engine.Camera.main
  camera.orthographicSize = 2.5
  camera.transform.position = Engine.Vector3(0, 0, -10)
  SpriteObject("Table", LoadTexture("Table.png"), 0)

  local self = setmetatable({ calls = 0, running = true }, BreakTable)
  self.table = TableData()
  self.table:InitBalls()
  self.balls = self.table.AllBallArr
  Rack(self.balls)
  if OrvRuntimeSettings.useBallShader then
    self.proxies = UseShader(self.balls)
    Log.Info(TAG, "the balls are drawn by the ball shader")
  end
  self.engine = Billiards.CollisionEngine()
  self.engine:Init(self.balls, self.table.PocketPoints, self.table.Vertexs)
  self.engine.firstCollistionBall = 0
  self:Repaint()
  Log.Info(TAG, "racked " .. self.balls.Count .. " balls")
  return self
end

-- Repaints every ball; a ball just captured by a pocket leaves the table.
function BreakTable:Repaint()
  for i = 0, self.balls.Count - 1 do
    local ball = self.balls[i]
    if ball.state == 2 then
      ball.state = 3
      local view = ball.visualBall
      view.view:SetActive(false)
      view.shadowView:SetActive(false)
      view.hightLightView:SetActive(false)
      Log.Info(TAG, "ball " .. i .. " pocketed in pocket " .. ball.pocketNum)
    elseif ball.state == 1 then
      if self.proxies then ShadeBall(ball, self.proxies[i]) else ball:UpdateVisualBall() end
    end
  end
end

-- One step of the shot; false once every ball has stopped.
function BreakTable:Step()
  if not self.running then return false end
  self.running = self.engine:RunBallCollision(STEP)
  self.calls = self.calls + 1
  self:Repaint()
  if not self.running then
    Log.Info(TAG, string.format("the break stopped after %d steps; first ball hit %d", self.calls,
      self.engine.firstCollistionBall))
  end
  return self.running
end

return BreakTable
