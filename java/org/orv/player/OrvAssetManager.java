package org.orv.player;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.Properties;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

/**
 * Reads the installed package, a zip archive: shipped files under "assets/" and
 * the identity in "orv-package.properties" at the root. The archive is opened
 * once and again when the file on disk changes.
 */
public final class OrvAssetManager {
    static final String IDENTITY_FILE = "orv-package.properties";

    private final String packagePath;
    private ZipFile zip;
    private long openedLength = -1;
    private long openedModified = -1;
    private PackageIdentity identity;

    OrvAssetManager(String packagePath) {
        this.packagePath = packagePath;
    }

    String packagePath() {
        return packagePath;
    }

    /** The bytes of assets/path, or null when the package holds no such file. */
    public synchronized byte[] readOrNull(String path) throws IOException {
        ZipFile archive = archive();
        ZipEntry entry = archive.getEntry("assets/" + path);
        if (entry == null || entry.isDirectory()) {
            return null;
        }
        try (InputStream in = archive.getInputStream(entry)) {
            return in.readAllBytes();
        }
    }

    synchronized PackageIdentity identity() throws IOException {
        archive();
        return identity;
    }

    private ZipFile archive() throws IOException {
        File file = new File(packagePath);
        long length = file.length();
        long modified = file.lastModified();
        if (zip != null && length == openedLength && modified == openedModified) {
            return zip;
        }
        if (!file.isFile()) {
            throw new java.io.FileNotFoundException("no package at " + packagePath);
        }
        ZipFile opened = new ZipFile(file);
        PackageIdentity read;
        try {
            read = readIdentity(opened);
        } catch (IOException | RuntimeException e) {
            opened.close();
            throw e;
        }
        if (zip != null) {
            zip.close();
        }
        zip = opened;
        identity = read;
        openedLength = length;
        openedModified = modified;
        return zip;
    }

    private PackageIdentity readIdentity(ZipFile archive) throws IOException {
        ZipEntry entry = archive.getEntry(IDENTITY_FILE);
        if (entry == null) {
            throw new IOException("package " + packagePath + " has no " + IDENTITY_FILE);
        }
        Properties properties = new Properties();
        try (InputStreamReader in = new InputStreamReader(archive.getInputStream(entry), StandardCharsets.UTF_8)) {
            properties.load(in);
        }
        return PackageIdentity.from(properties, packagePath);
    }
}
