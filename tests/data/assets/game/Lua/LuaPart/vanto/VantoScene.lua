-- Entry scene of the packed test game.
local rules = require("rules")
return { name = "VantoScene", rules = rules }
