package org.orv.player;

/**
 * The device log. Inside the player the lines go to the engine's log (the
 * native side registers {@link #write}); without it they go to stderr.
 */
public final class OrvLog {
    private static volatile boolean nativeMissing;

    private OrvLog() {}

    public static void info(String line) {
        if (!nativeMissing) {
            try {
                write(0, line);
                return;
            } catch (UnsatisfiedLinkError e) {
                nativeMissing = true;
            }
        }
        System.err.println("I/orv: " + line);
    }

    private static native void write(int level, String line);
}
