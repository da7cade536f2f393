#pragma once
// What the manifest readers share: reading a text with RapidJSON's SAX parser
// (iteratively and depth bounded, so deep nesting costs no stack), skipping the value of a
// member the reader does not know, and writing a document compactly or with
// one member per line indented by four blanks.

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <string_view>

#include "assets/ManifestParseError.h"
#include "engine/bounded_json.h"

namespace orv {

// The value of an unknown member, skipped whatever it holds: Start at its key,
// then while Active every event goes to Scalar, Open or Close, which put the
// reader back in the state it was in once the value has ended.
template <class State>
class SkippedValue {
 public:
  void Start(State resume) {
    resume_ = resume;
    depth_ = 1;
  }
  bool Active() const { return depth_ > 0; }
  bool Scalar(State& state) {
    if (depth_ == 1) End(state);
    return true;
  }
  bool Open() {
    ++depth_;
    return true;
  }
  bool Close(State& state) {
    if (--depth_ == 1) End(state);
    return true;
  }

 private:
  void End(State& state) {
    depth_ = 0;
    state = resume_;
  }
  State resume_{};
  int depth_ = 0;  // open containers inside the value, 1 while it has not started
};

// Parses text into handler under limits (engine::ParseJson: iterative, depth
// and size bounded); a parse error, or a handler's refusal with its error()
// text, throws ManifestParseError prefixed with what.
template <class Handler>
void ParseJsonText(std::string_view text, Handler& handler, std::string_view what,
                   const engine::JsonLimits& limits = {}) {
  const auto error = engine::ParseJson<rapidjson::kParseValidateEncodingFlag>(text, handler, limits);
  if (!error) return;
  std::string message(what);
  message += error->kind == engine::JsonError::Kind::Handler ? handler.error() : error->message;
  throw ManifestParseError(message, error->offset);
}

// write(writer) with a compact or a pretty writer; the text it made.
template <class Write>
std::string WriteJsonText(bool prettyPrint, Write&& write) {
  rapidjson::StringBuffer buffer;
  if (prettyPrint) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    write(writer);
  } else {
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    write(writer);
  }
  return std::string(buffer.GetString(), buffer.GetSize());
}

// A text, or null for an absent one.
template <class Writer, class OptionalText>
void WriteOptionalText(Writer& w, const OptionalText& text) {
  if (text)
    w.String(text->data(), static_cast<rapidjson::SizeType>(text->size()));
  else
    w.Null();
}

}  // namespace orv
