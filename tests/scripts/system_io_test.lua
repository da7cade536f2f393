-- The System file classes from a script: real files in the data folder,
-- every path confined to the app's folders as io.open is, and dates.
local t = require("testing")
local IO = System.IO
local File, Path, Directory = IO.File, IO.Path, IO.Directory

local work = Path.Combine(Engine.Application.persistentDataPath, "io-work")
if Directory.Exists(work) then Directory.Delete(work, true) end
t.equal(Directory.CreateDirectory(Path.Combine(work, "a/b")).Name, "b", "CreateDirectory makes the parents")

-- Whole files, text and bytes, replaced durably; appended; in lines.
local notes = Path.Combine(work, "notes.txt")
File.WriteAllText(notes, "one\r\ntwo\n")
File.AppendAllText(notes, "three")
t.equal(File.ReadAllText(notes), "one\r\ntwo\nthree", "ReadAllText")
local lines = File.ReadAllLines(notes)
t.equal(lines.Count, 3, "ReadAllLines")
t.equal(lines[1], "two", "a line without its CR")
File.WriteAllLines(notes, { "x", "y" })
t.equal(File.ReadAllText(notes), "x\ny\n", "WriteAllLines takes a sequence")
local binary = string.char(0, 255, 10, 13, 0)
File.WriteAllBytes(Path.Combine(work, "blob.bin"), binary)
t.equal(File.ReadAllBytes(Path.Combine(work, "blob.bin")), binary, "bytes round trip")

-- Copy, move and delete, with the platform's rules for what is already there.
local copy = Path.Combine(work, "a/copy.txt")
File.Copy(notes, copy)
t.fails(function() File.Copy(notes, copy) end, "already exists", "Copy onto a file")
File.Copy(notes, copy, true)
File.Move(copy, Path.Combine(work, "a/b/moved.txt"))
t.equal(File.Exists(copy), false, "moved away")
t.fails(function() File.ReadAllText(copy) end, "could not find file", "reading a missing file")
File.Delete(copy)  -- nothing to delete is no error
t.fails(function() File.ReadAllText(work) end, "is a folder", "reading a folder")

-- Listings: sorted, by pattern, and through the whole tree.
local files = Directory.GetFiles(work, "*.txt")
t.equal(files.Count, 1, "GetFiles by pattern")
t.equal(Path.GetFileName(files[0]), "notes.txt", "the file found")
t.equal(Directory.GetFiles(work, "*.txt", IO.SearchOption.AllDirectories).Count, 2, "the whole tree")
t.equal(Directory.GetDirectories(work).Count, 1, "GetDirectories")
t.equal(Directory.GetFileSystemEntries(work).Count, 3, "GetFileSystemEntries")
t.fails(function() Directory.Delete(Path.Combine(work, "a")) end, "is not empty", "Delete of a full folder")

-- Information objects.
local info = IO.FileInfo(notes)
t.equal(info.Exists, true, "FileInfo.Exists")
t.equal(info.Length, 4, "Length")
t.equal(info.Extension, ".txt", "Extension")
t.equal(info.Directory.FullName, work, "Directory")
t.equal(info.Attributes, IO.FileAttributes.Normal, "Attributes")
t.equal(info.LastWriteTimeUtc.Kind, System.DateTimeKind.Utc, "LastWriteTimeUtc")
t.equal(math.abs(info.LastWriteTimeUtc.Ticks - System.DateTime.UtcNow.Ticks) < 600 * System.DateTime.TicksPerSecond,
        true, "written just now")
local folder = IO.DirectoryInfo(work)
t.equal(folder:GetFiles().Count, 2, "DirectoryInfo:GetFiles")
t.equal(folder:GetFiles()[0].Name, "blob.bin", "as FileInfo objects")
t.equal(folder:CreateSubdirectory("c/d").Exists, true, "CreateSubdirectory")
t.fails(function() folder:CreateSubdirectory("../escape") end, "is not a folder inside", "a name that climbs out")
t.equal(folder.Parent.FullName, Engine.Application.persistentDataPath, "Parent")
t.equal(IO.FileInfo(Path.Combine(work, "none")).Exists, false, "a missing file")

-- Open gives the io library's own file.
local fresh = Path.Combine(work, "fresh.txt")
local f = File.Open(fresh, IO.FileMode.CreateNew, IO.FileAccess.Write)
f:write("hello")
f:close()
t.fails(function() File.Open(fresh, IO.FileMode.CreateNew) end, "cannot open", "CreateNew on a file there")
f = File.Open(fresh, IO.FileMode.Append)
f:write(", world")
f:close()
f = File.Open(fresh, IO.FileMode.Open, IO.FileAccess.Read)
t.equal(f:read("a"), "hello, world", "read back through io")
f:close()
t.fails(function() File.Open(fresh, IO.FileMode.Truncate, IO.FileAccess.Read) end, "read only", "a read that truncates")
f = File.Open(Path.Combine(work, "scratch"), IO.FileMode.Create, IO.FileAccess.ReadWrite, IO.FileOptions.DeleteOnClose)
f:write("temporary")
f:seek("set")
t.equal(f:read("a"), "temporary", "a delete-on-close file works while open")
f:close()
t.equal(File.Exists(Path.Combine(work, "scratch")), false, "and is gone")

-- Outside the app's folders nothing is read or written; Exists says false.
for _, outside in ipairs({ "/etc/passwd", Path.Combine(work, "../../../outside.txt"), "relative.txt" }) do
  t.equal(File.Exists(outside), false, "Exists " .. outside)
  t.fails(function() File.ReadAllText(outside) end, "cannot use '" .. outside .. "'", "ReadAllText " .. outside)
  t.fails(function() File.WriteAllText(outside, "x") end, "outside the folders scripts may use", "WriteAllText")
  t.fails(function() File.Open(outside, IO.FileMode.Open, IO.FileAccess.Read) end, "cannot use", "Open")
  t.fails(function() return IO.FileInfo(outside).Length end, "cannot use", "FileInfo.Length")
end
t.fails(function() File.Copy("/etc/passwd", Path.Combine(work, "stolen")) end, "cannot use '/etc/passwd'", "Copy")
t.fails(function() File.Move(notes, "/tmp/moved") end, "cannot use '/tmp/moved'", "Move")
t.fails(function() Directory.GetFiles("/etc") end, "cannot use '/etc'", "GetFiles")
t.fails(function() Directory.Delete("/tmp", true) end, "cannot use '/tmp'", "Delete")
t.fails(function() IO.DirectoryInfo("/").Root:GetDirectories() end, "cannot use", "DirectoryInfo")
-- The package's shipped files: read, not written.
local manifest = Path.Combine(Engine.Application.streamingAssetsPath, "OrvBundles/OrvAssetBundleMainManifest.json")
t.equal(File.Exists(manifest), true, "a shipped file")
t.equal(File.ReadAllText(manifest):sub(1, 1), "{", "read")
t.fails(function() File.WriteAllText(manifest, "{}") end, "read-only for scripts", "written")
t.fails(function() File.Delete(manifest) end, "read-only for scripts", "deleted")

-- The ball painter's PNG writer keeps to the same folders; it fails as a failed write does.
local texture = Engine.Texture2D(2, 2)
t.equal(Billiards.BilliardsTool.SaveToPNG(Path.Combine(work, "ball.png"), texture), true, "SaveToPNG inside")
t.equal(File.ReadAllBytes(Path.Combine(work, "ball.png")):sub(2, 4), "PNG", "a PNG")
t.equal(Billiards.BilliardsTool.SaveToPNG("/tmp/ball.png", texture), false, "SaveToPNG outside")
t.equal(Billiards.BilliardsTool.SaveToPNG(Path.Combine(work, "../../x/../../escape.png"), texture), false, "escaping")

-- Paths are text only.
t.equal(Path.Combine("a", "b", "c.txt"), "a/b/c.txt", "Combine")
t.equal(Path.Combine("a", "/rooted"), "/rooted", "a rooted part starts again")
t.equal(Path.GetFileNameWithoutExtension("/x/y.tar.gz"), "y.tar", "GetFileNameWithoutExtension")
t.equal(Path.ChangeExtension("/x/y.txt", "png"), "/x/y.png", "ChangeExtension")
t.equal(Path.GetDirectoryName("/"), nil, "the root has no folder")
t.equal(Path.GetTempPath(), Engine.Application.temporaryCachePath .. "/", "GetTempPath")
t.equal(#Path.GetRandomFileName(), 12, "GetRandomFileName")

-- Dates.
local D = System.DateTime
local leap = D(2024, 1, 31, 13, 5, 9, 250)
t.equal(leap:AddMonths(1):ToString("yyyy-MM-dd"), "2024-02-29", "a month later ends at the month's last day")
t.equal(leap:ToString("o"), "2024-01-31T13:05:09.2500000", "round-trip form")
t.equal(leap:ToString("d/M/yy h:mm tt"), "31/1/24 1:05 PM", "custom form")
t.equal(leap.DayOfWeek, System.DayOfWeek.Wednesday, "DayOfWeek")
t.equal(leap.DayOfYear, 31, "DayOfYear")
t.equal(leap:AddDays(-31).Year, 2023, "AddDays")
t.equal(D.Parse("2024-01-31T13:05:09.25"):Equals(leap), true, "Parse")
local ok, parsed = D.TryParse("2024-13-01")
t.equal(ok, false, "TryParse of a bad month")
t.equal(parsed, nil, "gives nothing")
t.equal(D.Parse("1970-01-01T00:00:00Z"):ToUniversalTime().Ticks, D.UnixEpoch.Ticks, "an offset is honoured")
t.fails(function() D(2023, 2, 29) end, "day 29 is not a day of 2023-2", "a day that is not")
t.fails(function() D.MaxValue:AddDays(1) end, "outside the calendar", "beyond 9999")
t.equal(D.Compare(D.MinValue, D.MaxValue), -1, "Compare")
t.equal(D.IsLeapYear(1900), false, "IsLeapYear")
t.equal(D.DaysInMonth(2000, 2), 29, "DaysInMonth")
t.equal(D.Now.Kind, System.DateTimeKind.Local, "Now is local")

Directory.Delete(work, true)
t.equal(Directory.Exists(work), false, "Delete recursive")
