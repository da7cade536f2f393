package org.orv.player;

import java.io.IOException;
import java.util.Properties;

/** Identifier, version and product of an installed package. */
final class PackageIdentity {
    final String identifier;
    final int versionCode;
    final String versionName;
    final String productName;

    private PackageIdentity(String identifier, int versionCode, String versionName, String productName) {
        this.identifier = identifier;
        this.versionCode = versionCode;
        this.versionName = versionName;
        this.productName = productName;
    }

    static PackageIdentity from(Properties p, String packagePath) throws IOException {
        String identifier = require(p, "identifier", packagePath);
        String code = require(p, "versionCode", packagePath);
        String name = require(p, "versionName", packagePath);
        String product = require(p, "productName", packagePath);
        try {
            return new PackageIdentity(identifier, Integer.parseInt(code.trim()), name, product);
        } catch (NumberFormatException e) {
            throw new IOException("package " + packagePath + ": versionCode [" + code + "] is not a number");
        }
    }

    private static String require(Properties p, String key, String packagePath) throws IOException {
        String value = p.getProperty(key);
        if (value == null) {
            throw new IOException("package " + packagePath + " has no " + key + " in its identity");
        }
        return value;
    }
}
