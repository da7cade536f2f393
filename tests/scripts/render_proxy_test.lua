-- BilliardsRenderProxy and the engine's materials from a script: the shader
-- comes out of the package's bundle, parameters reach the ball sprite's own
-- material, narrowed to single precision.
local t = require("testing")

local function Id(object) return object and object:GetInstanceID() end
local function Single(x) return (string.unpack("f", string.pack("f", x))) end

local source = Engine.Texture2D(64, 64)
local other = Engine.Texture2D(8, 8)
local ball = Engine.GameObject("ball1")
local renderer = ball:AddComponent(Engine.SpriteRenderer)
renderer.sprite = Engine.Sprite.Create(Engine.Texture2D(23, 23), Engine.Rect(0, 0, 23, 23), Engine.Vector2(0.5, 0.5))
local shared = renderer.sharedMaterial

local proxy = Billiards.BilliardsRenderProxy()
t.fails(function() proxy:CalcRenderBall(0, 0, 1, 0, 0, 0, 1, 0, 1) end, "Init was not called", "before Init")
t.fails(function() proxy:Init(source, other, nil, 64, 100, "Shaders/Test/Ball.shader") end,
  "the ball view is destroyed or missing", "no view")

proxy:Init(source, other, ball, 64, 100, "Shaders/Test/Ball.shader")
local material = renderer.material
t.equal(Id(proxy.__material), Id(material), "the proxy keeps the sprite's material")
t.equal(Id(renderer.sharedMaterial), Id(material), "the renderer draws with it")
t.equal(Id(shared.shader), Id(Engine.Shader.Find("Sprites/Default")), "the shared default material is untouched")
t.equal(material.shader.name, "Orv/Ball", "the shader from the bundle")
t.equal(Id(material.mainTexture), Id(source), "main texture")
t.equal(Id(material:GetTexture("_CopyTex")), Id(source), "_CopyTex")
t.equal(Id(proxy.__srcTexture), Id(source), "kept source")
for _, name in ipairs({ "_MainTex", "_CopyTex" }) do
  t.equal(Id(material:GetTexture(name)) ~= Id(other), true, "the second image reaches nothing: " .. name)
end
t.equal(material:GetFloat("_LightHeight"), 64.0, "_LightHeight")
t.equal(material:GetFloat("_AlphaRadius"), 100.0, "_AlphaRadius")
t.equal(proxy.__alphaValue, 100, "__alphaValue")

local values = { 0.1, -2.7, 1 / 3, 0.7071067811865476, -0.2, 1e-9, 0.9, 123.456, -1 }
proxy:CalcRenderBall(table.unpack(values))
for i, name in ipairs({ "_BallX", "_BallY", "_N11", "_N12", "_N13", "_N21", "_N22", "_N23", "_N33" }) do
  t.equal(material:GetFloat(name), Single(values[i]), name .. " narrowed to single precision")
  if Single(values[i]) ~= values[i] then
    t.equal(material:GetFloat(name) ~= values[i], true, name .. " is not the double")
  end
end

-- A shader asset that is not there: an error line, the material keeps its shader.
local plain = Engine.GameObject("ball2")
local plainRenderer = plain:AddComponent(Engine.SpriteRenderer)
Billiards.BilliardsRenderProxy():Init(source, nil, plain, 64, 100, "Shaders/Test/Missing.shader")
t.equal(plainRenderer.material.shader.name, "Sprites/Default", "no shader, no change")
t.equal(Id(plainRenderer.material:GetTexture("_CopyTex")), Id(source), "parameters set all the same")

-- Materials made by scripts.
local made = Engine.Material(Engine.Shader.Find("Orv/Ball"))
made:SetFloat("_N11", 0.5)
made:SetInt("_Count", 3)
local copy = Engine.Material(made)
t.equal(copy:GetFloat("_N11"), 0.5, "a copy has the parameters")
t.equal(copy:GetInt("_Count"), 3, "ints as floats")
t.equal(copy:HasProperty("_N11") and not copy:HasProperty("_N12"), true, "HasProperty")
plainRenderer.sharedMaterial = made
t.equal(Id(plainRenderer.sharedMaterial), Id(made), "sharedMaterial set")
