-- The hashing, cipher and journal helpers as a game script reaches them in
-- the player. arg[1]: a folder the script may fill (made if missing).

local work = assert(arg[1], "usage: helpers.lua WORK_FOLDER")

local function fails(pattern, f, ...)
  local ok, message = pcall(f, ...)
  assert(not ok, "expected an error matching " .. pattern)
  assert(tostring(message):find(pattern, 1, true), "unexpected error: " .. tostring(message))
end

-- Hashes: strings, open files, the case flag.
assert(OrvHashHelper.CalcMD5("abc") == "900150983cd24fb0d6963f7d28e17f72")
assert(OrvHashHelper.CalcMD5("abc", true) == "900150983CD24FB0D6963F7D28E17F72")
assert(OrvHashHelper.CalcSHA1("abc") == "a9993e364706816aba3e25717850c26c9cd0d89d")
assert(OrvHashHelper.CalcSHA256("") == "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")
assert(OrvHashHelper.ConvertToHexString(10) == "0a" and OrvHashHelper.ConvertToHexString("\0\255", true) == "00FF")
local tmp = io.tmpfile()
tmp:write("xyzabc")
tmp:seek("set", 3)
assert(OrvHashHelper.CalcMD5(tmp) == OrvHashHelper.CalcMD5("abc"), "a file hashes from where it stands")
assert(tmp:read("a") == "" and io.type(tmp) == "file", "and is left open at its end")
tmp:close()
assert(OrvHashHelper.CalcMD5ToULongArray == nil and OrvHashHelper.ConvertMD5LongToString == nil)

-- Base64 and the ciphers.
assert(OrvTool.Base64Decode(OrvTool.Base64Encode(OrvTool.Base64Encode("h\195\169llo"))) == "h\195\169llo")
fails("OrvTool.Base64Decode: not Base64 text", OrvTool.Base64Decode, "***")
local private, public = RSACHelp.RSAGenerateKey()
assert(private:find("<D>", 1, true) and not public:find("<D>", 1, true))
local secret = "\0\1\2 message"
assert(RSACHelp.RSADecrypt(RSACHelp.RSAEncrypt(secret, public), private) == secret)
local key, iv = "8bytekey", "initvect"
local sealed = RSACHelp.DESEncrypt(secret, key, iv)
assert(#sealed == 16 and RSACHelp.DESDecrypt(sealed, key, iv) == secret)
fails("RSACHelp.DESEncrypt: no DES key given", RSACHelp.DESEncrypt, secret, nil, iv)
fails("RSACHelp.DESDecrypt: no DES IV given", RSACHelp.DESDecrypt, sealed, key)

-- Folders and the journal, as an update's last step uses them.
local src, target = work .. "/UpdatesTemporary", work .. "/Updates"
assert(OrvFileHelper.CleanDirectory(work))
-- Recording into a folder makes it: here the temporary folder to fill.
assert(OrvFileHelper.RecordIOOperation(src, src, OrvIOOperations.NONE, src, "marker.txt"))
local file = assert(io.open(src .. "/bundle.bin", "wb"))
file:write("bundle bytes")
file:close()

assert(OrvFileHelper.RecordIOOperation(src, target, OrvIOOperations.MOVEFROM))
local record = OrvFileHelper.ReadIOOperationRecord()
local found, entry = record.OpInfoDict:TryGetValue(target)
assert(found and entry.SrcDir == src and entry.Op == OrvIOOperations.MOVEFROM)
assert(OrvFileHelper.MoveDirectory(src, target))
assert(OrvFileHelper.RemoveIOOperationRecord(target))
assert(OrvFileHelper.ReadIOOperationRecord().OpInfoDict:ContainsKey(target) == false)

local moved = assert(io.open(target .. "/bundle.bin", "rb"))
assert(OrvHashHelper.CalcMD5(moved) == OrvHashHelper.CalcMD5("bundle bytes"))
moved:close()
assert(io.open(src .. "/bundle.bin", "rb") == nil, "the source is emptied")
assert(not OrvFileHelper.CopyDirectory(work, target), "a folder is not copied into itself")
assert(OrvFileHelper.DefaultOrvIORecordFolder ~= "" and OrvFileHelper.TAG == "OrvFileHelper")

-- What stays hidden.
for _, name in ipairs({"XxteaCipher", "LuaFileDecryptor", "OrvLogHelper", "OrvPathHelper"}) do
  assert(_G[name] == nil, name .. " is not for scripts")
end
assert(CalliOS.GetiOSBuildCode() == -1 and CalliOS.GetOSVersion() == 0)
fails("no Android Java side on LinuxPlayer", CallAndroid.GetAndroidVersionCode)
print("helpers.lua: all checks passed")
