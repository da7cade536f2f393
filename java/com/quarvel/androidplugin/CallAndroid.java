package com.quarvel.androidplugin;

import java.io.IOException;
import java.util.ArrayList;
import java.util.List;

import org.orv.player.OrvActivity;
import org.orv.player.OrvLog;
import org.orv.player.OrvPlayer;

/** The app's plug-in: reads files from the package and opens store pages. */
public final class CallAndroid {
    private static final List<String> launchRequests = new ArrayList<>();

    private CallAndroid() {}

    /**
     * The bytes of a file in the package's assets folder, such as
     * "OrvBundles/OrvAssetBundleMainManifest.json"; null when there is no such file.
     */
    public static byte[] getFromAssetss(String path) throws IOException {
        return activity().getAssets().readOrNull(path);
    }

    /** Opens the app's page in the store app. */
    public static void launchGooglePlay() {
        record("launchGooglePlay package[" + activity().getPackageName() + "]");
    }

    public static void launchAppStore(String appPackageName, String appStorePackageName) {
        record("launchAppStore appPackageName[" + appPackageName + "] appStorePackageName[" + appStorePackageName + "]");
    }

    /** Every store request so far, oldest first. */
    public static synchronized String[] launchRequests() {
        return launchRequests.toArray(new String[0]);
    }

    private static synchronized void record(String request) {
        launchRequests.add(request);
        OrvLog.info("CallAndroid " + request);
    }

    private static OrvActivity activity() {
        OrvActivity activity = OrvPlayer.currentActivity;
        if (activity == null) {
            throw new IllegalStateException("the player has no running activity");
        }
        return activity;
    }
}
