package org.orv.player;

import java.io.IOException;

/** The activity of an installed package: its identity, package manager and assets. */
public final class OrvActivity {
    private final OrvAssetManager assets;
    private final OrvPackageManager packageManager;

    OrvActivity(String packagePath) throws IOException {
        assets = new OrvAssetManager(packagePath);
        packageManager = new OrvPackageManager(assets);
        // Fail at start when the package is missing or carries no identity.
        assets.identity();
    }

    public String getPackageCodePath() {
        return assets.packagePath();
    }

    public String getPackageName() {
        try {
            return assets.identity().identifier;
        } catch (IOException e) {
            throw new IllegalStateException(e.getMessage(), e);
        }
    }

    public OrvPackageManager getPackageManager() {
        return packageManager;
    }

    public OrvAssetManager getAssets() {
        return assets;
    }
}
