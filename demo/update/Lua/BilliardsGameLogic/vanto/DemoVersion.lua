-- The version of the demo's content, as the hot update of scripts/demo-update
-- brings it.
return { Version = "1.0.1" }
