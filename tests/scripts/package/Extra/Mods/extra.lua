return "Extra/Mods"
