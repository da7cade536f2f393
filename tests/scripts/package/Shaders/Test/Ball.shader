Orv/Ball
