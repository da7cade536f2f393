-- orv-player update: one hot update the way a game runs it. arg[1] is the
-- server folder's URL, arg[2] the number of download tasks, arg[3] "install"
-- or "keep". The run's progress goes to OrvPlayerUpdate.Progress once a
-- frame; once it ends, a finished download is moved from the temporary
-- update folder into the update folder with the journalled folder
-- operations, so a crash mid-move is finished at the next start. The last
-- line printed is the final status's name; the exit code is 0 for an
-- installed (or, with "keep", downloaded) update and 1 otherwise.
local url, tasks, install = arg[1], tonumber(arg[2]), arg[3] == "install"
local S = OrvAssetDownloadStatus
local NAMES = { "None", "DownloadFinished", "LoadManifestBegin", "LoadManifestFailed", "PrepareBeforeDownloadBegin",
  "PrepareBeforeDownloadFailed", "DownloadAssetsBegin", "DownloadAssetsFailed" }
local FINAL = { [S.DownloadFinished] = true, [S.LoadManifestFailed] = true, [S.PrepareBeforeDownloadFailed] = true,
  [S.DownloadAssetsFailed] = true }

local final = nil
local downloader = OrvAssetDownloader.StartDownloadAssetBundles(url, function(status)
  if FINAL[status] then final = status end
end, OrvFileDownloader.DEFAULT_WEBREQUEST_TIMEOUT_SECONDS, OrvFileDownloader.DEFAULT_DOWNLOAD_TIMEOUT_SECONDS,
  "OrvProjectMainManifest.json", tasks, OrvAssetDownloader.DefaultRetryTimes)

while final == nil do
  OrvPlayerUpdate.Progress(downloader.AlreadyDownloadedSize, downloader.ToDownloadTotalSize,
    downloader.AlreadyDownloadedCount)
  coroutine.yield()
end
OrvPlayerUpdate.Progress(downloader.AlreadyDownloadedSize, downloader.ToDownloadTotalSize,
  downloader.AlreadyDownloadedCount)
OrvPlayerUpdate.Done()

local code = final == S.DownloadFinished and 0 or 1
if code == 0 and install then
  local temporary, updates = downloader.TempDataPath, downloader.UpdateDataPath
  if OrvFileHelper.RecordIOOperation(temporary, updates, OrvIOOperations.MOVEFROM)
      and OrvFileHelper.MoveDirectory(temporary, updates) then
    OrvFileHelper.RemoveIOOperationRecord(updates)
  else
    -- The record stays when the move failed: the next start moves the files again.
    io.stderr:write("orv-player update: the update could not be moved into " .. updates .. "\n")
    code = 1
  end
end

for _, name in ipairs(NAMES) do
  if S[name] == final then print(name) end
end
os.exit(code)
