package org.orv.player;

/** What the package manager reports about one package. */
public final class OrvPackageInfo {
    public final String packageName;
    public final int versionCode;
    public final String versionName;

    OrvPackageInfo(String packageName, int versionCode, String versionName) {
        this.packageName = packageName;
        this.versionCode = versionCode;
        this.versionName = versionName;
    }
}
