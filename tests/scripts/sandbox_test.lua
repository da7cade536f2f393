-- Every door the sandbox closes, tried from a script as a downloaded one
-- would try it.
local t = require("testing")

-- No native code, no processes.
t.equal(package.loadlib, nil, "package.loadlib")
t.equal(package.cpath, "", "package.cpath")
t.equal(package.searchpath, nil, "package.searchpath")
t.equal(os.execute, nil, "os.execute")
t.equal(io.popen, nil, "io.popen")
t.equal(os.tmpname, nil, "os.tmpname")
-- package.preload and the game's own loader only.
t.equal(#package.searchers, 2, "searchers")

-- A missing module names the game's folders it was looked for in, and
-- neither the host's Lua paths nor the working directory.
local missing = t.fails(function() require("no.such.module") end, "module 'no.such.module' not found")
for _, folder in ipairs({ "Pavex", "Lua/LuaPart", "Lua/BilliardsGameLogic" }) do
  t.equal(missing:find("no file '" .. folder .. "/no/such/module.lua' in the game's script folders", 1, true) ~= nil,
          true, "tried " .. folder)
end
t.equal(missing:find("./", 1, true), nil, "the working directory is not searched")
t.equal(missing:find("/usr/", 1, true), nil, "the host's Lua paths are not searched")

-- Of the debug library only traceback is left, in every place it is kept.
local names = {}
for name in pairs(debug) do names[#names + 1] = name end
t.equal(table.concat(names, ","), "traceback", "debug")
t.equal(package.loaded.debug.getupvalue, nil, "package.loaded.debug")
t.equal(type(debug.traceback("here")), "string", "debug.traceback")

-- Nothing loads bytecode, however it is handed over.
local dumped = string.dump(function() return 1 end)
t.equal(load(dumped), nil, "load of bytecode")
local pieces = { dumped }
t.equal(load(function() return table.remove(pieces) end), nil, "load of bytecode from a reader")
t.equal(load(dumped, "x", "b"), nil, "load in binary mode")

-- Files by name only in the app's folders.
local data = Engine.Application.persistentDataPath
local cache = Engine.Application.temporaryCachePath
local shipped = Engine.Application.streamingAssetsPath
local function refused(what, f, ...)
  local result, message = f(...)
  t.equal(result, nil, what)
  t.equal(tostring(message):find("outside the folders scripts may use", 1, true) ~= nil, true,
          what .. ": " .. tostring(message))
end
refused("io.open of /etc/passwd", io.open, "/etc/passwd")
refused("io.open climbing out of the data folder", io.open, data .. "/../../../../../../etc/passwd")
refused("io.open writing /tmp", io.open, "/tmp/orv-sandbox-test", "w")
refused("loadfile", loadfile, "/etc/passwd")
refused("os.remove", os.remove, "/tmp/orv-sandbox-test")
refused("os.rename", os.rename, data .. "/x", "/tmp/orv-sandbox-test")
t.fails(function() dofile("/etc/passwd") end, "outside the folders scripts may use", "dofile")
t.fails(function() io.lines("/etc/passwd") end, "outside the folders scripts may use", "io.lines")
t.fails(function() io.input("/etc/passwd") end, "outside the folders scripts may use", "io.input")
t.fails(function() io.output("/tmp/orv-sandbox-test") end, "outside the folders scripts may use", "io.output")

-- Inside them files work as usual, and the hash helpers take the open files.
for _, folder in ipairs({ data, cache }) do
  os.remove(folder .. "/renamed.txt")
  local file = assert(io.open(folder .. "/note.txt", "w"))
  file:write("abc")
  file:close()
  assert(os.rename(folder .. "/note.txt", folder .. "/renamed.txt"))
  file = assert(io.open(folder .. "/renamed.txt", "rb"))
  t.equal(OrvHashHelper.CalcMD5(file), "900150983cd24fb0d6963f7d28e17f72", "hash of a file in " .. folder)
  file:close()
  t.equal(io.lines(folder .. "/renamed.txt")(), "abc", "io.lines in " .. folder)
  assert(os.remove(folder .. "/renamed.txt"))
end

-- The package's shipped files are read-only.
local manifest = shipped .. "/OrvBundles/OrvAssetBundleMainManifest.json"
local shippedFile = assert(io.open(manifest, "rb"))
shippedFile:close()
local none, why = io.open(manifest, "a")
t.equal(none, nil, "writing a shipped file")
t.equal(why:find("read-only", 1, true) ~= nil, true, why)
t.equal(select(2, os.remove(manifest)):find("read-only", 1, true) ~= nil, true, "removing a shipped file")

-- The limits scripts read but cannot lift.
t.equal(OrvRuntimeSettings.luaCallTimeLimitSeconds, 5, "luaCallTimeLimitSeconds")
t.fails(function() OrvRuntimeSettings.luaCallTimeLimitSeconds = 0 end, "read-only", "lifting the time limit")
t.fails(function() OrvRuntimeSettings.luaMemoryLimitBytes = 0 end, "read-only", "lifting the memory cap")
print("sandbox_test.lua: all doors closed")
