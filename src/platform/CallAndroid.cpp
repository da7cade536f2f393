/*
 * Forwards calls to a Java plug-in class over JNI and reads the package's version from Android.
 * Apart from Jc itself, the public calls pass through Ready, which gets the class from Jc and then
 * has AndroidPlayer ensure the activity. Jc is where other platforms are turned away with a
 * JavaError.
 */
#include "platform/CallAndroid.h"

#include "engine/application.h"
#include "java/android_player.h"
#include "java/java_object.h"
#include "java/java_string.h"

using orv::java::AndroidPlayer;
using orv::java::JavaClass;
using orv::java::JavaError;
using orv::java::Jvm;
using orv::java::LocalRef;

namespace {

void RequireAndroid(std::string_view operation) {
  const auto platform = engine::Application::platform();
  if (platform != engine::RuntimePlatform::Android)
    throw JavaError("CallAndroid." + std::string(operation) + ": no Android Java side on " +
                    std::string(engine::RuntimePlatformName(platform)));
}

// Steps 1 to 3 of the version lookup: activity, package manager, package info.
LocalRef<jobject> PackageInfo() {
  JNIEnv* env = Jvm::Env();
  const auto activity =
      AndroidPlayer::Class().GetStaticObjectField<jobject>("currentActivity", AndroidPlayer::kActivityType);
  // Tested before the reference is used as a call target, so that the error names the field that
  // was null.
  if (!activity) throw JavaError(std::string(AndroidPlayer::kClassName) + ".currentActivity is null");
  const auto manager =
      orv::java::CallMethod<LocalRef<jobject>>(activity.get(), "getPackageManager", AndroidPlayer::kGetPackageManager);
  const auto identifier = orv::java::NewJavaString(env, engine::Application::identifier());
  // The flags value 0 asks for no optional parts; Android fills in the version fields without any
  // flag.
  return orv::java::CallMethod<LocalRef<jobject>>(manager.get(), "getPackageInfo", AndroidPlayer::kGetPackageInfo,
                                                  identifier, jint{0});
}

}  // namespace

const JavaClass& CallAndroid::Jc() {
  // Runs on each call and ahead of the static, so JavaClass::Find is not reached on other
  // platforms.
  RequireAndroid("Jc");
  // Set once. If Find throws, the static stays uninitialised and the next call tries again. The
  // object is never deleted, so no destructor runs for it at process exit.
  static const JavaClass* jc = new JavaClass(JavaClass::Find(CallAndroidJavaClassName));
  return *jc;
}

const JavaClass& CallAndroid::Ready() {
  const JavaClass& jc = Jc();
  AndroidPlayer::EnsureActivity(engine::Application::dataPath());
  return jc;
}

void CallAndroid::CallAndroidStaticMethod(const std::string& methodName, const std::vector<orv::java::JavaValue>& obj) {
  orv::java::CallStaticWithValues<void>(Ready(), methodName, obj);
}

std::optional<std::vector<std::uint8_t>> CallAndroid::GetBytesFromAssets(const std::string& inAssetsPath) {
  const JavaClass& jc = Ready();
  JNIEnv* env = Jvm::Env();
  const auto path = orv::java::NewJavaString(env, inAssetsPath);
  // JNI matches name and signature exactly, so the double s must stay as it is. The signature
  // takes one String and returns a byte array.
  const auto bytes = jc.CallStatic<LocalRef<jbyteArray>>("getFromAssetss", "(Ljava/lang/String;)[B", path);
  return orv::java::ToBytes(env, bytes.get());
}

void CallAndroid::LaunchGooglePlay() { Ready().CallStatic<void>("launchGooglePlay", "()V"); }

void CallAndroid::LaunchAppStore(const std::string& appPackageName, const std::string& appStorePackageName) {
  const JavaClass& jc = Ready();
  JNIEnv* env = Jvm::Env();
  const auto app = orv::java::NewJavaString(env, appPackageName);
  const auto store = orv::java::NewJavaString(env, appStorePackageName);
  jc.CallStatic<void>("launchAppStore", "(Ljava/lang/String;Ljava/lang/String;)V", app, store);
}

std::int32_t CallAndroid::GetAndroidVersionCode() {
  // Called for its checks alone: PackageInfo needs a current activity and does not use the plug-in
  // class.
  Ready();
  const auto info = PackageInfo();
  return orv::java::GetIntField(info.get(), "versionCode");
}

std::string CallAndroid::GetAndroidVersionName() {
  Ready();
  const auto info = PackageInfo();
  // An absent version name becomes empty text, unlike a failed Java call, which throws.
  return orv::java::GetStringField(info.get(), "versionName").value_or("");
}
