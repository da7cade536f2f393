-- A restart as a game does it: the objects kept across scenes go back into
-- the current scene (RebootHelper), then the first scene is loaded again. Its
-- new start-up object boots a new game with a new Lua environment, which runs
-- this script again: the first boot's entry runs at frame 2, the second's later.
local t = require("testing")
local Prefs = Engine.PlayerPrefs
local SceneManager = Engine.SceneManager

if Engine.Time.frameCount == 2 then
  local first = SceneManager.GetActiveScene()
  t.equal(first.name, "Start", "the first scene")
  t.equal(first.buildIndex, 0, "its build index")
  Prefs.SetInt("restart.firstGame", OrvGame.Instance.gameObject:GetInstanceID())
  Prefs.SetInt("restart.firstScene", first.handle)
  t.equal(Prefs.Save(), true, "preferences saved")
  survivor = "the first environment's global"

  local kept = RebootHelper.RetriveDontDestroyOnLoadObjects(nil)
  t.equal(kept.Count, 1, "persistent objects")
  t.equal(kept[0].name, "StartGame", "the start-up object")
  RebootHelper.UndoDontDestoryOnLoadObjectsMark(kept)
  t.equal(RebootHelper.RetriveDontDestroyOnLoadObjects(nil).Count, 0, "nothing persistent any more")
  t.equal(kept[0].transform.parent.gameObject.name, "UndoDontDestoryOnLoad", "the holder")

  -- Held back until the script lets it go, then done at the end of that
  -- frame, which ends this environment.
  local load = SceneManager.LoadSceneAsync(0)
  load.allowSceneActivation = false
  t.frames(2)
  t.equal(math.abs(load.progress - 0.9) < 1e-6, true, "a held load waits at 0.9")
  t.equal(load.isDone, false, "and is not done")
  t.equal(OrvGame.Instance.gameObject.name, "StartGame", "the game still runs")
  load.allowSceneActivation = true
  coroutine.yield()
  error("the restart did not happen")
end

t.equal(Engine.Time.frameCount > 4, true, "the second boot")
t.equal(survivor, nil, "a new environment")
local scene = SceneManager.GetActiveScene()
t.equal(scene.name, "Start", "the first scene again")
t.equal(scene.handle ~= Prefs.GetInt("restart.firstScene"), true, "a new scene")
t.equal(SceneManager.sceneCount, 1, "loaded scenes")
t.equal(OrvGame.Instance.gameObject:GetInstanceID() ~= Prefs.GetInt("restart.firstGame"), true, "a new game")
t.equal(Engine.GameObject.Find("UndoDontDestoryOnLoad"), nil, "the holder went with the old scene")
local kept = RebootHelper.RetriveDontDestroyOnLoadObjects(nil)
t.equal(kept.Count, 1, "the new start-up object is persistent")
t.equal(QuendaObjectExtensions.IsDestroyed(kept[0]), false, "and alive")
Prefs.DeleteAll()
Prefs.Save()
