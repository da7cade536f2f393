-- The version of the demo's content. scripts/demo-update offers a newer copy
-- of this file (demo/update/) as a hot update.
return { Version = "1.0.0" }
