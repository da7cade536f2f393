-- Small assertions for the script tests: each failure names what differed.
local testing = {}

function testing.equal(actual, expected, what)
  if actual ~= expected then
    error(string.format("%s: expected %s, got %s", what or "value", tostring(expected), tostring(actual)), 2)
  end
end

function testing.fails(fn, pattern, what)
  local ok, err = pcall(fn)
  if ok then error((what or "call") .. ": no error raised", 2) end
  if pattern and not tostring(err):find(pattern, 1, true) then
    error(string.format("%s: error %q does not mention %q", what or "call", tostring(err), pattern), 2)
  end
  return err
end

-- Waits `count` frames (the run is a step sequence: a yield waits one).
function testing.frames(count)
  for _ = 1, count do coroutine.yield() end
end

return testing
