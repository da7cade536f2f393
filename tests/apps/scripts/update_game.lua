-- A game's hot update, as docs/SCRIPTING.md shows it: download into the
-- temporary update folder, then move its content into the update folder with
-- the journalled folder operations. arg[1] is the server folder's URL. Prints
-- the counters the game would show, then the final status's name.
local S = OrvAssetDownloadStatus
local seen = {}
local finished, failed = false, false

local downloader = OrvAssetDownloader.StartDownloadAssetBundles(arg[1], function(status)
  seen[#seen + 1] = status
  if status == S.DownloadFinished then finished = true end
  if status == S.LoadManifestFailed or status == S.PrepareBeforeDownloadFailed
      or status == S.DownloadAssetsFailed then failed = true end
end)
assert(seen[1] == S.LoadManifestBegin, "the run begins inside StartDownloadAssetBundles")
assert(OrvAssetDownloaderManager.Instance:GetDownloader(downloader.InstanceId) == downloader)

while not finished and not failed do
  local p = downloader.Progress
  assert(p >= 0 and p <= 1)
  coroutine.yield()  -- one frame
end

if finished then
  local temporary, updates = downloader.TempDataPath, downloader.UpdateDataPath
  assert(OrvFileHelper.RecordIOOperation(temporary, updates, OrvIOOperations.MOVEFROM))
  assert(OrvFileHelper.MoveDirectory(temporary, updates))
  assert(OrvFileHelper.RemoveIOOperationRecord(updates))
end

print(string.format("files %d of %d, bytes %d of %d, progress %.2f", downloader.AlreadyDownloadedCount,
  downloader.AlreadyDownloadedCount + downloader.ToDownloadTotalCount, downloader.AlreadyDownloadedSize,
  downloader.ToDownloadTotalSize, downloader.Progress))
print(finished and "DownloadFinished" or "failed")
os.exit(finished and 0 or 1)
