#include "exact_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "engine/bounded_json.h"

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
  bool StartObject() { return doc_.StartObject(); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc_.Key(s, n, copy); }
  bool EndObject(rapidjson::SizeType n) { return doc_.EndObject(n); }
  bool StartArray() { return doc_.StartArray(); }
  bool EndArray(rapidjson::SizeType n) { return doc_.EndArray(n); }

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
  rapidjson::Document& doc_;
};

}  // namespace

bool ParseExactJson(std::string_view text, rapidjson::Document& doc, JsonParseError& error) {
  constexpr unsigned kFlags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseNanAndInfFlag;
  std::optional<engine::JsonError> failure;
  auto generator = [&](rapidjson::Document& target) {
    ExactNumbers handler(target);
    failure = engine::ParseJson<kFlags>(text, handler);
    return !failure;
  };
  doc.Populate(generator);
  if (failure) {
    error = {failure->offset, failure->message};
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
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, end);
  }
}

}  // namespace orvsim
