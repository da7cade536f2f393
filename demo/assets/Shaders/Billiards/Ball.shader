Orv/Ball
// The ball shader of the demo. The first line names the engine shader whose
// program draws the ball (Billiards::BallShader); the rest is for readers.
