/*
 * Reads JSON into a rapidjson document with integers and doubles kept apart, and writes doubles
 * and strings back as JSON text. ParseExactJson runs the reader through a handler that gets each
 * number as raw text, chooses its type and passes the other events on, while counting nesting
 * depth. The append functions add to the end of the caller's string.
 */
#include "exact_json.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvsim {

namespace {

// Forwards every event to the document, turning raw number text into exact values.
class ExactNumbers {
 public:
  explicit ExactNumbers(rapidjson::Document& doc) : doc_(doc) {}

  bool Null() { return doc_.Null(); }
  bool Bool(bool b) { return doc_.Bool(b); }
  bool Int(int i) { return doc_.Int(i); }
  bool Uint(unsigned u) { return doc_.Uint(u); }
  bool Int64(std::int64_t i) { return doc_.Int64(i); }
  bool Uint64(std::uint64_t u) { return doc_.Uint64(u); }
  bool Double(double d) { return doc_.Double(d); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc_.String(s, n, copy); }
  bool StartObject() { return Deeper() && doc_.StartObject(); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc_.Key(s, n, copy); }
  bool EndObject(rapidjson::SizeType n) { return --depth_, doc_.EndObject(n); }
  bool StartArray() { return Deeper() && doc_.StartArray(); }
  bool EndArray(rapidjson::SizeType n) { return --depth_, doc_.EndArray(n); }
  bool TooDeep() const { return depth_ > kMaxJsonDepth; }

  // Text with a dot, an exponent, Inf or NaN becomes a double, and so does "-0", whose sign an
  // integer would lose. 7 becomes an Int64; 9223372036854775808 is one past that range, so
  // from_chars fails and strtod gives a double.
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    const std::string text(s, n);
    const bool integral = text.find_first_of(".eEIN") == std::string::npos && text != "-0";
    if (integral) {
      std::int64_t value = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (ec == std::errc() && end == text.data() + text.size()) return doc_.Int64(value);
    }
    return doc_.Double(std::strtod(text.c_str(), nullptr));
  }

 private:
  // Returning false makes the reader stop with an error; depth_ then stays above the limit, which
  // TooDeep reports.
  bool Deeper() { return ++depth_ <= kMaxJsonDepth; }

  rapidjson::Document& doc_;
  int depth_ = 0;
};

}  // namespace

bool ParseExactJson(std::string_view text, rapidjson::Document& doc, JsonParseError& error) {
  // Iterative: the reader keeps its own stack, so depth costs heap, not the call stack.
  constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseNanAndInfFlag |
                              rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;
  rapidjson::ParseResult result;
  bool tooDeep = false;
  auto generator = [&](rapidjson::Document& target) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::Reader reader;
    ExactNumbers handler(target);
    result = reader.Parse<kFlags>(stream, handler);
    tooDeep = handler.TooDeep();
    return !result.IsError();
  };
  // Populate takes over the value the handler built only when the generator returns true.
  doc.Populate(generator);
  if (result.IsError()) {
    error = {result.Offset(), tooDeep
                                  ? "objects and arrays nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"
                                  : std::string(rapidjson::GetParseError_En(result.Code()))};
    doc.SetNull();
    return false;
  }
  return true;
}

void AppendDouble(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "\"nan\"";
  } else if (std::isinf(value)) {
    out += value > 0 ? "\"inf\"" : "\"-inf\"";
  } else {
    // to_chars writes the shortest text that reads back as the same double, at most 24 characters.
    // 1.0 comes out as "1" and gets ".0", while "1e+22" stays as it is.
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
    // "-0" would read back as the integer 0 in Python and others; "1" as an integer.
    if (std::string_view(buf, static_cast<std::size_t>(end - buf)).find_first_of(".e") == std::string_view::npos)
      out += ".0";
  }
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace orvsim
