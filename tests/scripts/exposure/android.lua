-- CallAndroid as a game script reaches it in the player running an Android
-- package (the demo's: com.quarvel.orvdemo, version 1, "1.0.0").

assert(CallAndroid.CallAndroidJavaClassName == "com.quarvel.androidplugin.CallAndroid")
assert(CallAndroid.Jc.Name == CallAndroid.CallAndroidJavaClassName)
assert(CallAndroid.GetAndroidVersionCode() == 1)
assert(CallAndroid.GetAndroidVersionName() == "1.0.0")

local manifest = CallAndroid.GetBytesFromAssets("OrvBundles/OrvAssetBundleMainManifest.json")
assert(type(manifest) == "string" and #manifest > 0, "the package's bundle manifest")
assert(CallAndroid.GetBytesFromAssets("OrvBundles/no-such-file.json") == nil)
local same = CallAndroid.CallAndroidStaticMethodBytes("getFromAssetss", {"OrvBundles/OrvAssetBundleMainManifest.json"})
assert(OrvHashHelper.CalcMD5(same) == OrvHashHelper.CalcMD5(manifest))

CallAndroid.LaunchGooglePlay()
CallAndroid.LaunchAppStore("com.quarvel.orvdemo", "com.android.vending")
CallAndroid.CallAndroidStaticMethod("launchAppStore", {"com.quarvel.orvdemo", "store"})

local ok, message = pcall(CallAndroid.CallAndroidStaticMethodInt, "getFromAssetss", {"a"})
assert(not ok and message:find("(Ljava/lang/String;)I", 1, true), tostring(message))
print("android.lua: all checks passed")
