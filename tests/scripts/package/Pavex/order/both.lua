return "Pavex"
