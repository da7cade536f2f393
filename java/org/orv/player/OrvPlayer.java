package org.orv.player;

import java.io.IOException;

/**
 * The engine's player class on the phone: it runs the game inside one activity,
 * reachable from plug-ins through {@link #currentActivity}.
 */
public final class OrvPlayer {
    /** The running activity; null until the player has started. */
    public static volatile OrvActivity currentActivity;

    private OrvPlayer() {}

    /**
     * Starts the activity of the installed package at packagePath, unless it is
     * running for that package already.
     */
    public static synchronized OrvActivity launch(String packagePath) throws IOException {
        OrvActivity running = currentActivity;
        if (running != null && running.getPackageCodePath().equals(packagePath)) {
            return running;
        }
        OrvActivity started = new OrvActivity(packagePath);
        currentActivity = started;
        OrvLog.info("OrvPlayer launch package[" + packagePath + "] identifier[" + started.getPackageName() + "]");
        return started;
    }
}
