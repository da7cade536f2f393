/*
 * Exercises the C++ layer over JNI, mostly against classes that come with Java itself. Jvm::Env()
 * starts the VM when needed and gives the calling thread its environment; JavaClass::Find then
 * looks a class up, and calls name a method with its JNI signature or have the signature built
 * from JavaValue arguments. Results that are Java objects are held in LocalRef. Java exceptions
 * are turned into JavaError and must leave nothing pending. The last test checks that thousands of
 * calls leave no references behind.
 */
#include <gtest/gtest.h>

#include <thread>

#include "java/java_class.h"
#include "java/java_object.h"
#include "java/java_string.h"
#include "java/java_value.h"
#include "java/jvm.h"

namespace {

using orv::java::JavaClass;
using orv::java::JavaError;
using orv::java::JavaValue;
using orv::java::Jvm;
using orv::java::LocalRef;

TEST(JvmTest, StartsOnceAndRefusesANewClassPathAfterwards) {
  JNIEnv* env = Jvm::Env();
  ASSERT_NE(env, nullptr);
  EXPECT_TRUE(Jvm::IsCreated());
  EXPECT_EQ(Jvm::Env(), env);
  // The class path is read when the VM starts, so a change afterwards could have no effect and is
  // refused.
  EXPECT_THROW(Jvm::SetClassPath("/elsewhere.jar"), JavaError);
  EXPECT_EQ(Jvm::ClassPath(), Jvm::DefaultClassPath());
  EXPECT_TRUE(Jvm::DefaultClassPath().ends_with("orv-android.jar"));
}

TEST(JvmTest, OtherThreadsAreAttachedWithTheirOwnEnvironment) {
  JNIEnv* main_env = Jvm::Env();
  JNIEnv* thread_env = nullptr;
  jint parsed = 0;
  // A JNIEnv belongs to one thread, so the worker has to get its own. Results go into plain
  // variables that are compared after join(), which makes them visible here without a lock.
  std::thread worker([&] {
    thread_env = Jvm::Env();
    const JavaClass integer = JavaClass::Find("java.lang.Integer");
    // The string is made with the worker's environment; the main thread's must not be used here.
    parsed = integer.CallStatic<jint>("parseInt", "(Ljava/lang/String;)I", orv::java::NewJavaString(thread_env, "77"));
  });
  worker.join();
  EXPECT_NE(thread_env, main_env);
  EXPECT_EQ(parsed, 77);
}

TEST(JavaCallTest, StaticAndInstanceCallsReturnEachResultType) {
  JNIEnv* env = Jvm::Env();
  const JavaClass math = JavaClass::Find("java.lang.Math");
  EXPECT_EQ(math.CallStatic<jint>("max", "(II)I", jint{3}, jint{9}), 9);
  EXPECT_EQ(math.CallStatic<jlong>("abs", "(J)J", jlong{-5}), 5);
  EXPECT_DOUBLE_EQ(math.CallStatic<jdouble>("sqrt", "(D)D", jdouble{2.25}), 1.5);
  EXPECT_FLOAT_EQ(math.CallStatic<jfloat>("abs", "(F)F", jfloat{-0.5f}), 0.5f);

  // Find also takes the slash form used by JNI, and name() gives the dotted form either way.
  const JavaClass boolean = JavaClass::Find("java/lang/Boolean");
  EXPECT_EQ(boolean.name(), "java.lang.Boolean");
  EXPECT_TRUE(boolean.CallStatic<bool>("parseBoolean", "(Ljava/lang/String;)Z", orv::java::NewJavaString(env, "TRUE")));

  const JavaClass integer = JavaClass::Find("java.lang.Integer");
  const auto boxed = integer.CallStatic<LocalRef<jobject>>("valueOf", "(I)Ljava/lang/Integer;", jint{1234});
  EXPECT_EQ(orv::java::CallMethod<jint>(boxed.get(), "intValue", "()I"), 1234);
  const auto text = orv::java::CallMethod<LocalRef<jstring>>(boxed.get(), "toString", "()Ljava/lang/String;");
  EXPECT_EQ(orv::java::ToUtf8(env, text.get()), "1234");
  // TYPE is the Class object for the primitive int; the test only needs a static object field that
  // is not null.
  const auto max = integer.GetStaticObjectField<jobject>("TYPE", "Ljava/lang/Class;");
  EXPECT_TRUE(max);
}

TEST(JavaCallTest, JavaExceptionsBecomeErrorsWithTheJavaMessage) {
  JNIEnv* env = Jvm::Env();
  const JavaClass integer = JavaClass::Find("java.lang.Integer");
  try {
    integer.CallStatic<jint>("parseInt", "(Ljava/lang/String;)I", orv::java::NewJavaString(env, "x7"));
    FAIL() << "no error";
  } catch (const JavaError& e) {
    EXPECT_EQ(e.JavaClassName(), "java.lang.NumberFormatException");
    EXPECT_EQ(e.JavaMessage(), "For input string: \"x7\"");
    // The text is put together from the class and method, the signature, the Java exception's
    // class and its message.
    EXPECT_STREQ(e.what(),
                 "java.lang.Integer.parseInt(Ljava/lang/String;)I: java.lang.NumberFormatException: For input "
                 "string: \"x7\"");
  }
  // Few JNI calls are allowed while an exception is pending, so it must be cleared by the time the
  // C++ error is caught.
  EXPECT_FALSE(env->ExceptionCheck());
  // The next call works: nothing was left pending.
  EXPECT_EQ(integer.CallStatic<jint>("parseInt", "(Ljava/lang/String;)I", orv::java::NewJavaString(env, "8")), 8);
}

TEST(JavaCallTest, MissingClassesAndMembersAreErrors) {
  try {
    JavaClass::Find("org.orv.NoSuchClass");
    FAIL();
  } catch (const JavaError& e) {
    EXPECT_EQ(e.JavaClassName(), "java.lang.NoClassDefFoundError");
    EXPECT_NE(std::string(e.what()).find("FindClass org.orv.NoSuchClass"), std::string::npos);
  }
  const JavaClass math = JavaClass::Find("java.lang.Math");
  try {
    // Math has no max that takes a String, so the method lookup fails; the null only fills the
    // argument's place.
    math.CallStatic<jint>("max", "(Ljava/lang/String;)I", jobject{nullptr});
    FAIL();
  } catch (const JavaError& e) {
    EXPECT_EQ(e.JavaClassName(), "java.lang.NoSuchMethodError");
  }
  // A null object and a JavaClass that was never looked up must end in a JavaError too.
  EXPECT_THROW(orv::java::CallMethod<jint>(nullptr, "intValue", "()I"), JavaError);
  EXPECT_THROW(JavaClass().CallStatic<void>("x", "()V"), JavaError);
}

TEST(JavaStringTest, TextSurvivesTheTripIncludingNulAndAstralCharacters) {
  JNIEnv* env = Jvm::Env();
  // The explicit length 3 keeps the NUL, which would otherwise end the literal after "a". JNI's
  // own modified UTF-8 writes NUL and characters beyond U+FFFF differently from standard UTF-8, so
  // both are in the text.
  const std::string text = std::string("a\0b", 3) + "é 中 😀";
  const auto java = orv::java::NewJavaString(env, text);
  // Three units for a, NUL and b, four for é, 中 and the two spaces, and two for the emoji: 3 + 4 +
  // 2 = 9.
  EXPECT_EQ(env->GetStringLength(java.get()), 9) << "😀 is two UTF-16 units";
  EXPECT_EQ(orv::java::ToUtf8(env, java.get()), text);
  // A null Java string gives nullopt, which is distinct from an empty text.
  EXPECT_EQ(orv::java::ToUtf8(env, nullptr), std::nullopt);
  // Malformed UTF-8 arrives as replacement characters, never as a crash.
  EXPECT_EQ(orv::java::Utf16ToUtf8(orv::java::Utf8ToUtf16("\xff\xc3")), "\xEF\xBF\xBD\xEF\xBF\xBD");

  // Java bytes are signed, so 254 and 255 are -2 and -1 there and must come back unchanged.
  const std::vector<std::uint8_t> bytes = {0, 1, 254, 255};
  const auto array = orv::java::NewByteArray(env, bytes);
  EXPECT_EQ(orv::java::ToBytes(env, array.get()), bytes);
}

TEST(JavaValueTest, SignaturesFollowTheValuesAndTheResultType) {
  const JavaClass math = JavaClass::Find("java.lang.Math");
  EXPECT_EQ(orv::java::CallStaticWithValues<std::int32_t>(math, "max",
                                                          {JavaValue{std::int32_t{4}}, JavaValue{std::int32_t{-2}}}),
            4);
  // 1 << 40 does not fit in 32 bits, so the result is right only if the long overload was chosen.
  EXPECT_EQ(orv::java::CallStaticWithValues<std::int64_t>(
                math, "max", {JavaValue{std::int64_t{1} << 40}, JavaValue{std::int64_t{2}}}),
            std::int64_t{1} << 40);
  const JavaClass string = JavaClass::Find("java.lang.String");
  // A bool selects valueOf(boolean) and, in the next call, a double selects valueOf(double); the
  // result type supplies the String in the signature.
  EXPECT_EQ(orv::java::CallStaticWithValues<std::optional<std::string>>(string, "valueOf", {JavaValue{true}}), "true");
  EXPECT_EQ(orv::java::CallStaticWithValues<std::optional<std::string>>(string, "valueOf", {JavaValue{2.5}}), "2.5");
  const JavaClass arrays = JavaClass::Find("java.util.Arrays");
  // Java defines the hash of an empty array as 1, so this shows that an empty vector arrives as an
  // array and not as null, whose hash is 0.
  EXPECT_EQ(orv::java::CallStaticWithValues<std::int32_t>(arrays, "hashCode", {JavaValue{std::vector<std::uint8_t>{}}}),
            1);
  // A bare null carries no type of its own, so it is passed as Object.
  EXPECT_EQ(orv::java::SignatureOf(JavaValue{nullptr}), "Ljava/lang/Object;");
  EXPECT_EQ(orv::java::SignatureOf(JavaValue{std::string("s")}), "Ljava/lang/String;");
  EXPECT_EQ(orv::java::SignatureOf(JavaValue{1.0f}), "F");
  // One float and no result make the signature (F)V, which no version of max has.
  EXPECT_THROW(orv::java::CallStaticWithValues<void>(math, "max", {JavaValue{1.0f}}), JavaError);
}

TEST(JavaRefTest, ManyCallsLeaveNoLocalReferencesBehind) {
  // Under -Xcheck:jni (set by the test's environment) the VM warns on its
  // output when a local frame holds more references than it was made for.
  JNIEnv* env = Jvm::Env();
  const auto runtime = JavaClass::Find("java.lang.management.ManagementFactory")
                           .CallStatic<LocalRef<jobject>>("getRuntimeMXBean", "()Ljava/lang/management/RuntimeMXBean;");
  const auto arguments =
      orv::java::CallMethod<LocalRef<jobject>>(runtime.get(), "getInputArguments", "()Ljava/util/List;");
  const auto text = orv::java::CallMethod<LocalRef<jstring>>(arguments.get(), "toString", "()Ljava/lang/String;");
  // Without this option the VM would print no warnings and the check at the end would pass
  // whatever happened, so its presence is asserted first.
  ASSERT_NE(orv::java::ToUtf8(env, text.get())->find("-Xcheck:jni"), std::string::npos);

  const JavaClass integer = JavaClass::Find("java.lang.Integer");
  // Capturing works on the file descriptor, so it also catches what the VM writes from its own
  // code.
  testing::internal::CaptureStdout();
  // The frame is made for 16 references. Each turn creates several, so even one left behind per
  // turn would pass that number early in the 2000 turns.
  ASSERT_EQ(env->PushLocalFrame(16), JNI_OK);
  for (int i = 0; i < 2000; ++i) {
    const auto boxed = integer.CallStatic<LocalRef<jobject>>("valueOf", "(I)Ljava/lang/Integer;", jint{i});
    const auto text = orv::java::CallMethod<LocalRef<jstring>>(boxed.get(), "toString", "()Ljava/lang/String;");
    ASSERT_EQ(orv::java::ToUtf8(env, text.get()), std::to_string(i));
    // Takes the failing path in every turn as well, so references used while turning an exception
    // into an error are covered too.
    try {
      integer.CallStatic<jint>("parseInt", "(Ljava/lang/String;)I", orv::java::NewJavaString(env, "no"));
    } catch (const JavaError&) {
    }
  }
  env->PopLocalFrame(nullptr);
  const std::string warnings = testing::internal::GetCapturedStdout();
  EXPECT_EQ(warnings.find("WARNING"), std::string::npos) << warnings.substr(0, 2000);
}

}  // namespace
