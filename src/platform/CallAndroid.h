#pragma once
// Calls into the app's Android plug-in class and the Android package manager,
// through our JNI layer. Every failure of a Java call (class or method missing,
// a Java exception, no Android) is thrown as orv::java::JavaError after the
// Java objects held so far have been released; nothing becomes a default value.
// Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "java/java_class.h"
#include "java/java_value.h"

class CallAndroid {
 public:
  static constexpr std::string_view CallAndroidJavaClassName = "com.quarvel.androidplugin.CallAndroid";

  // The plug-in class, created on first use and kept for the process.
  static const orv::java::JavaClass& Jc();

  static void CallAndroidStaticMethod(const std::string& methodName, const std::vector<orv::java::JavaValue>& obj);
  // T: bool, int32_t, int64_t, float, double, std::optional<std::string>,
  // std::optional<std::vector<std::uint8_t>>.
  template <class T>
  static T CallAndroidStaticMethod(const std::string& methodName, const std::vector<orv::java::JavaValue>& obj) {
    return orv::java::CallStaticWithValues<T>(Ready(), methodName, obj);
  }

  // A file of the package's assets folder ("OrvBundles/OrvAssetBundleMainManifest.json");
  // none when the package holds no such file.
  static std::optional<std::vector<std::uint8_t>> GetBytesFromAssets(const std::string& inAssetsPath);
  static void LaunchGooglePlay();
  static void LaunchAppStore(const std::string& appPackageName, const std::string& appStorePackageName);
  static std::int32_t GetAndroidVersionCode();
  static std::string GetAndroidVersionName();

 private:
  // The plug-in class, after checking that this is Android and that the
  // player runs the installed package's activity.
  static const orv::java::JavaClass& Ready();
};
