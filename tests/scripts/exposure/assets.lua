-- The asset module as a game script reaches it, in the player running the
-- demo's package (arg[1] is the platform the player runs as).

local platform = arg[1]
local entry = "Lua/BilliardsGameLogic/vanto/VantoScene.lua"

-- The loader's own lookup: the typed text asset of a script file.
local script = OrvAssetBundleMgr.GetAssetByPath(entry, Engine.TextAsset)
assert(script ~= nil, "the entry script is in the package's bundles")
assert(#script.bytes > 24, "an encrypted script keeps its marker in the bundle")
assert(OrvAssetBundleMgr.GetAssetByPath("Lua/none/Missing.lua", Engine.TextAsset) == nil)
local ok, message = pcall(OrvAssetBundleMgr.GetAssetByPath, entry, 42)
assert(not ok and message:find("GetAssetByPath", 1, true), tostring(message))

-- The game's module and its manifest.
local module = OrvGame.Instance.AssetModule
assert(module.CacheLoadedAssetFromAssetBundle)
assert(module.ProjectBundlesFolder == "Assets/Bundles")
assert(module.OuterSearchPaths[0] == OrvAssetConsts.UpdateDataPath)
assert(module.InnerSearchPaths[0] == OrvAssetConsts.OrvBundlesFolderName)

local found, version = module:TryGetAssetBundleVersion(OrvAssetConsts.OrvAssetBundleMainManifest)
assert(found and version == "1.0.0", tostring(version))
local inner, manifest = module:TryLoadOrvAssetBundleManifestAtInnerPath(OrvAssetConsts.OrvAssetBundleMainManifest)
assert(inner and manifest.ABVersion == "1.0.0")
local outer = module:TryLoadOrvAssetBundleManifestAtOuterPath(OrvAssetConsts.OrvAssetBundleMainManifest)
assert(outer == false, "nothing was downloaded")

local bundles = manifest:GetAllAssetBundles()
local entryBundle = "lua/billiardsgamelogic/vanto/vantoscene-orvdot-lua-orvdot-bytes"
local listed = false
for i = 0, bundles.Count - 1 do listed = listed or bundles[i] == entryBundle end
assert(listed, "the entry script's bundle is in the manifest")
assert(#manifest:GetAssetBundleHash(entryBundle) == 32)
assert(manifest:GetAllDependencies("no-such-bundle").Count == 0)

-- A manifest round trip, as scripts write one back.
local again = OrvAssetBundleManifest.FromJSON(manifest:ToJSON(false))
assert(again:ToString() == manifest:ToString())
assert(OrvAssetBundleManifest.Details == nil, "the details map is withheld")
local bad, parseError = pcall(OrvAssetBundleManifest.FromJSON, "{\"ABVersion\": 3}")
assert(not bad and parseError:find("FromJSON", 1, true), tostring(parseError))

local details = OrvAssetBundleDetails()
details.ABHash = "00"
details.Dependencies = {"a", "b"}
assert(details:ToString() == "{ABHash:00, Dependencies:[a,b]}", details:ToString())

assert(OrvAssetConsts.AssetBundleEscapeDot == "-orvdot-")
assert(OrvAssetConsts.UpdateDataPath == OrvAssetConsts.PersistentDataPath .. "/OrvDemo/Updates")
print("assets.lua (" .. platform .. "): all checks passed")
