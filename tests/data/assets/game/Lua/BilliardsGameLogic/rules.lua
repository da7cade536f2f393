return { balls = 16, pockets = 6 }
