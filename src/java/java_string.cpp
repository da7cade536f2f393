/*
 * Converts text between UTF-8 and UTF-16 and copies strings and byte arrays into and out of the
 * VM. Text bound for Java passes through Utf8ToUtf16 before NewString; text from Java is copied
 * into a local buffer and passes through Utf16ToUtf8. Malformed text does not fail: bad sequences
 * become U+FFFD. JNI failures leave as JavaError.
 */
#include "java/java_string.h"

#include "java/java_error.h"

namespace orv::java {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i], advancing i; malformed input gives U+FFFD.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i++);
  if (lead < 0x80) return lead;
  int extra;
  char32_t cp;
  // The smallest code point that needs this sequence length. A lower result is an overlong form,
  // such as C0 80 for NUL, and is rejected after the loop.
  char32_t min;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    // The offending byte is not consumed and gets decoded next: E2 41 gives U+FFFD and then "A".
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return kReplacement;
    // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = cp << 6 | (byte(i++) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

// Expects a code point up to 0x10FFFF that is no surrogate, which its caller ensures.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input, as no sequence yields more UTF-16 units than it has bytes.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = NextCodePoint(utf8, i);
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      // U+1F600 leaves 0xF600 after the subtraction; the upper ten bits give D83D and the lower
      // ten DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      // The increment consumes the low half too: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(utf16[++i]) - 0xDC00));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form.
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

LocalRef<jstring> NewJavaString(JNIEnv* env, std::string_view utf8) {
  const std::u16string utf16 = Utf8ToUtf16(utf8);
  LocalRef<jstring> text(
      env, env->NewString(reinterpret_cast<const jchar*>(utf16.data()), static_cast<jsize>(utf16.size())));
  ThrowIfPending(env, "NewString");
  return text;
}

std::optional<std::string> ToUtf8(JNIEnv* env, jstring text) {
  if (!text) return std::nullopt;
  const jsize length = env->GetStringLength(text);
  std::u16string utf16(static_cast<std::size_t>(length), u'\0');
  // Copying into our own buffer leaves nothing to release if the check below throws.
  env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(utf16.data()));
  ThrowIfPending(env, "GetStringRegion");
  return Utf16ToUtf8(utf16);
}

LocalRef<jbyteArray> NewByteArray(JNIEnv* env, std::span<const std::uint8_t> bytes) {
  LocalRef<jbyteArray> array(env, env->NewByteArray(static_cast<jsize>(bytes.size())));
  // Has to precede the copy: after a failed allocation array is null and an exception is pending.
  ThrowIfPending(env, "NewByteArray");
  // Bytes keep their bit pattern, so 0xFF reads as -1 in Java.
  env->SetByteArrayRegion(array.get(), 0, static_cast<jsize>(bytes.size()),
                          reinterpret_cast<const jbyte*>(bytes.data()));
  ThrowIfPending(env, "SetByteArrayRegion");
  return array;
}

std::optional<std::vector<std::uint8_t>> ToBytes(JNIEnv* env, jbyteArray bytes) {
  if (!bytes) return std::nullopt;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(env->GetArrayLength(bytes)));
  env->GetByteArrayRegion(bytes, 0, static_cast<jsize>(out.size()), reinterpret_cast<jbyte*>(out.data()));
  ThrowIfPending(env, "GetByteArrayRegion");
  return out;
}

}  // namespace orv::java
