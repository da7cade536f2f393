package org.orv.player;

import java.io.IOException;

/** Answers questions about installed packages; here only the running one is installed. */
public final class OrvPackageManager {
    /** Thrown for a package name that is not installed. */
    public static final class NameNotFoundException extends Exception {
        private static final long serialVersionUID = 1L;

        public NameNotFoundException(String name) {
            super(name);
        }
    }

    private final OrvAssetManager assets;

    OrvPackageManager(OrvAssetManager assets) {
        this.assets = assets;
    }

    public OrvPackageInfo getPackageInfo(String packageName, int flags) throws NameNotFoundException {
        PackageIdentity identity;
        try {
            identity = assets.identity();
        } catch (IOException e) {
            throw new IllegalStateException(e.getMessage(), e);
        }
        if (!identity.identifier.equals(packageName)) {
            throw new NameNotFoundException(packageName);
        }
        return new OrvPackageInfo(identity.identifier, identity.versionCode, identity.versionName);
    }
}
