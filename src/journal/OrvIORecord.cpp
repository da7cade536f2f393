/*
 * Turns the journal into JSON text and back, and keeps its entries in an insertion-ordered list.
 * FromJSON checks each level of the document, reads entries through StringMember and OpMember and
 * stores them with Set; ToJSON walks the same list, so the order survives a round trip. Layout
 * errors go through Fail and leave as an exception, so no half-read record is returned.
 */
#include "journal/OrvIORecord.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

#include "engine/bounded_json.h"

namespace {

using rapidjson::Value;

[[noreturn]] void Fail(const std::string& what) { throw OrvIORecordParseError("OrvIORecord " + what); }

// Absent and null both give an empty string, while another type is an error rather than a silent
// default. The explicit length keeps a zero character inside the text from cutting it short.
std::string StringMember(const Value& object, const char* name, const std::string& where) {
  const auto it = object.FindMember(name);
  if (it == object.MemberEnd() || it->value.IsNull()) return {};
  if (!it->value.IsString()) Fail(where + "." + name + " is not a string");
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

// A number outside the enum survives the cast, because the enum has a fixed 32-bit underlying
// type: an Op of 7 is read as 7 and ToJSON writes 7 again.
OrvIOOperations OpMember(const Value& object, const std::string& where) {
  const auto it = object.FindMember("Op");
  if (it == object.MemberEnd() || it->value.IsNull()) return OrvIOOperations::NONE;
  if (!it->value.IsInt()) Fail(where + ".Op is not a 32-bit integer");
  return static_cast<OrvIOOperations>(it->value.GetInt());
}

}  // namespace

const OrvIOEntry* OrvIOEntryDictionary::Find(std::string_view key) const {
  const auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.first == key; });
  return it == items_.end() ? nullptr : &it->second;
}

OrvIOEntry* OrvIOEntryDictionary::Find(std::string_view key) {
  return const_cast<OrvIOEntry*>(std::as_const(*this).Find(key));
}

void OrvIOEntryDictionary::Set(std::string key, OrvIOEntry entry) {
  // Overwriting in place keeps the entry's position, which is also its position in the file and in
  // the replay.
  if (OrvIOEntry* existing = Find(key)) {
    *existing = std::move(entry);
    return;
  }
  items_.emplace_back(std::move(key), std::move(entry));
}

bool OrvIOEntryDictionary::Remove(std::string_view key) {
  const auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.first == key; });
  if (it == items_.end()) return false;
  items_.erase(it);
  return true;
}

std::string OrvIORecord::ToJSON() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  const auto str = [&](const std::string& s) { writer.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); };
  writer.StartObject();
  writer.Key("OpInfoDict");
  writer.StartObject();
  for (const auto& [key, entry] : OpInfoDict) {
    str(key);
    writer.StartObject();
    writer.Key("TargetDir");
    str(entry.TargetDir);
    writer.Key("SrcDir");
    str(entry.SrcDir);
    writer.Key("Op");
    writer.Int(static_cast<int>(entry.Op));
    writer.EndObject();
  }
  writer.EndObject();
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

OrvIORecord OrvIORecord::FromJSON(std::string_view text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  // substr clips to the text's length, so a text shorter than three bytes is compared without a
  // range error.
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  rapidjson::Document doc;
  if (const auto error = engine::ParseJsonDocument(text, doc, {.maxBytes = kMaxBytes})) {
    Fail("parse error at offset " + std::to_string(error->offset) + ": " + error->message);
  }
  if (!doc.IsObject()) Fail("the document is not an object");

  OrvIORecord record;
  const auto dict = doc.FindMember("OpInfoDict");
  // An object without the dictionary, such as {}, is an empty journal and not an error.
  if (dict == doc.MemberEnd() || dict->value.IsNull()) return record;
  if (!dict->value.IsObject()) Fail("OpInfoDict is not an object");
  for (const auto& member : dict->value.GetObject()) {
    std::string key(member.name.GetString(), member.name.GetStringLength());
    if (member.value.IsNull()) continue;
    const std::string where = "OpInfoDict[" + key + "]";
    if (!member.value.IsObject()) Fail(where + " is not an object");
    OrvIOEntry entry;
    entry.TargetDir = StringMember(member.value, "TargetDir", where);
    entry.SrcDir = StringMember(member.value, "SrcDir", where);
    entry.Op = OpMember(member.value, where);
    // If the parsed object lists a key twice, the later entry replaces the earlier one but keeps
    // its place.
    record.OpInfoDict.Set(std::move(key), std::move(entry));
  }
  return record;
}
