return "Lua/BilliardsGameLogic"
