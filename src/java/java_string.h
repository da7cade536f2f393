#pragma once
// Conversions between C++ UTF-8 text and bytes and their Java forms. Text is
// converted to and from UTF-16 here, not through JNI's modified UTF-8, so
// characters outside the basic plane and NUL survive the trip.

#include <jni.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "java/java_ref.h"

namespace orv::java {

LocalRef<jstring> NewJavaString(JNIEnv* env, std::string_view utf8);
// None for a null reference.
std::optional<std::string> ToUtf8(JNIEnv* env, jstring text);

LocalRef<jbyteArray> NewByteArray(JNIEnv* env, std::span<const std::uint8_t> bytes);
// None for a null reference.
std::optional<std::vector<std::uint8_t>> ToBytes(JNIEnv* env, jbyteArray bytes);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace orv::java
