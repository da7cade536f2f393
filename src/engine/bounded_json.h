#pragma once
// The one way the project parses JSON that comes from outside (files in the
// data folder, bundles, downloads, programs' inputs).
//
// RapidJSON's default reader recurses once per nesting level, so a text of a
// few hundred kilobytes of "[" overflows the stack. Here the reader runs in
// its iterative mode (no recursion) and a guard stops it at a stated depth, so
// deep nesting is an ordinary parse error with an offset, like any other.
// Texts over the size limit are refused before a byte is parsed; callers that
// read files check the size before reading (JsonLimits::maxBytes).

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct JsonLimits {
  // None of the project's formats nests deeper than six levels.
  static constexpr unsigned kDefaultMaxDepth = 64;
  static constexpr std::size_t kDefaultMaxBytes = std::size_t{16} << 20;

  unsigned maxDepth = kDefaultMaxDepth;  // open objects and arrays at once
  std::size_t maxBytes = kDefaultMaxBytes;
};

struct JsonError {
  enum class Kind {
    TooLarge,  // the text is over maxBytes; nothing was parsed
    TooDeep,   // an object or array opened below maxDepth
    Syntax,    // not JSON (RapidJSON's own error; a zero byte after the value and a
               // string escaping a lone surrogate count too)
    Handler,   // the caller's handler answered false; its own message says why
  };

  Kind kind = Kind::Syntax;
  std::size_t offset = 0;  // byte offset into the text where parsing stopped
  std::string message;     // "nesting deeper than 64 levels", "Invalid value.", ...

  // message + " (at offset N)"
  std::string Describe() const;
};

namespace detail {

// True when s holds the three bytes of a UTF-16 surrogate (U+D800 to U+DFFF),
// which no UTF-8 text may hold. RapidJSON refuses an escaped high surrogate
// without its low half, but writes a lone escaped low one ("\uDC00") into the
// string as such bytes: a text that passed every encoding check would parse
// into strings that are not UTF-8, and be written out so.
bool HoldsSurrogate(const char* s, std::size_t n);

// Why the guard, not the handler, stopped the parse.
enum class GuardStop { None, TooDeep, Surrogate };

// Forwards every event to the handler, counts open containers and refuses
// strings that decoded to a surrogate.
template <class Handler>
class InputGuard {
 public:
  InputGuard(Handler& inner, unsigned maxDepth) : inner_(inner), max_(maxDepth) {}

  GuardStop stop() const { return stop_; }

  bool Null() { return inner_.Null(); }
  bool Bool(bool b) { return inner_.Bool(b); }
  bool Int(int i) { return inner_.Int(i); }
  bool Uint(unsigned u) { return inner_.Uint(u); }
  bool Int64(std::int64_t i) { return inner_.Int64(i); }
  bool Uint64(std::uint64_t u) { return inner_.Uint64(u); }
  bool Double(double d) { return inner_.Double(d); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return inner_.RawNumber(s, n, copy); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return Text(s, n) && inner_.String(s, n, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return Text(s, n) && inner_.Key(s, n, copy); }
  bool StartObject() { return Open() && inner_.StartObject(); }
  bool EndObject(rapidjson::SizeType n) {
    --depth_;
    return inner_.EndObject(n);
  }
  bool StartArray() { return Open() && inner_.StartArray(); }
  bool EndArray(rapidjson::SizeType n) {
    --depth_;
    return inner_.EndArray(n);
  }

 private:
  bool Open() {
    if (depth_ >= max_) {
      stop_ = GuardStop::TooDeep;
      return false;
    }
    ++depth_;
    return true;
  }
  bool Text(const char* s, rapidjson::SizeType n) {
    if (!HoldsSurrogate(s, n)) return true;
    stop_ = GuardStop::Surrogate;
    return false;
  }

  Handler& inner_;
  unsigned max_;
  unsigned depth_ = 0;
  GuardStop stop_ = GuardStop::None;
};

std::optional<JsonError> TooLarge(std::size_t size, const JsonLimits& limits);
JsonError FromResult(const rapidjson::ParseResult& result, GuardStop stop, const JsonLimits& limits);
JsonError TrailingZero(std::size_t offset);

}  // namespace detail

// Parses text as one JSON value, feeding a RapidJSON SAX handler. Flags are
// RapidJSON's parse flags; the iterative mode is always added. None on success.
template <unsigned Flags = rapidjson::kParseDefaultFlags, class Handler>
std::optional<JsonError> ParseJson(std::string_view text, Handler& handler, const JsonLimits& limits = {}) {
  if (auto error = detail::TooLarge(text.size(), limits)) return error;
  rapidjson::MemoryStream stream(text.data(), text.size());
  detail::InputGuard<Handler> guard(handler, limits.maxDepth);
  rapidjson::Reader reader;
  const rapidjson::ParseResult result = reader.Parse<Flags | rapidjson::kParseIterativeFlag>(stream, guard);
  if (result.IsError()) return detail::FromResult(result, guard.stop(), limits);
  // The reader takes a zero byte for the end of the text; one after the value
  // (a file whose tail a crash zero-filled) must not pass for a whole text.
  if (stream.Tell() != text.size()) return detail::TrailingZero(stream.Tell());
  return std::nullopt;
}

// Parses text into doc (replacing its content). On error doc is left null.
template <unsigned Flags = rapidjson::kParseDefaultFlags>
std::optional<JsonError> ParseJsonDocument(std::string_view text, rapidjson::Document& doc,
                                           const JsonLimits& limits = {}) {
  std::optional<JsonError> error;
  auto generator = [&](rapidjson::Document& target) {
    error = ParseJson<Flags>(text, target, limits);
    return !error;
  };
  doc.Populate(generator);
  if (error) doc.SetNull();
  return error;
}

}  // namespace engine
