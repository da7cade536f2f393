/*
 * Turns manifest JSON into an OrvAssetBundleManifest and back, and answers bundle queries from its
 * map. FromJSON feeds the text through ManifestReader, a state machine whose state_ says which key
 * or value may come next. Each bundle is gathered in entry_ and stored when its object closes,
 * while the top-level texts wait in slots until Commit, which has to follow the parse. Writing
 * walks the members in a fixed order and keeps null apart from empty, so an absent value survives
 * a round trip.
 */
#include "assets/OrvAssetBundleManifest.h"

#include <algorithm>

#include "assets/JsonReading.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Binds the manifest's members while RapidJSON reads the text, so no document
// tree is built. Each handler answers false to stop the parse with an error.
class ManifestReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ManifestReader> {
 public:
  explicit ManifestReader(OrvAssetBundleManifest& manifest) : manifest_(manifest) {}

  // How many bundles a text of this size may hold, so the map is sized once.
  void ExpectTextOf(std::size_t bytes) { expected_entries_ = std::min(bytes / kBytesPerEntry, kMostReserved); }

  const std::string& error() const { return error_; }

  // Null is accepted wherever a member is optional, and each case returns to the state that reads
  // the next key of the enclosing object.
  bool Null() {
    if (skip_.Active()) return skip_.Scalar(state_);
    switch (state_) {
      case State::TopText:
        *text_ = std::nullopt;
        state_ = State::TopKeys;
        return true;
      case State::DetailsValue:
        // If Details came before, details_ now points at a map that is gone. That does no harm,
        // since the states that use it are entered only through StartObject, which sets it again.
        manifest_.SetDetails(std::nullopt);
        state_ = State::TopKeys;
        return true;
      case State::EntryValue:
        // A null entry: no hash, no list; queries read it as empty.
        details_->Set(entry_name_, OrvAssetBundleDetails());
        // Default details hold an empty list, so it must be reset to become absent. Find cannot
        // give null here, as Set has just stored the name.
        details_->Find(entry_name_)->Dependencies().reset();
        state_ = State::DetailsKeys;
        return true;
      case State::EntryHash:
        entry_.SetABHash(std::nullopt);
        state_ = State::EntryKeys;
        return true;
      case State::DependenciesValue:
        entry_.SetDependencies(std::nullopt);
        state_ = State::EntryKeys;
        return true;
      default: return WrongType("null");
    }
  }
  bool Bool(bool) { return skip_.Active() ? skip_.Scalar(state_) : WrongType("a boolean"); }
  bool Int(int) { return Number(); }
  bool Uint(unsigned) { return Number(); }
  bool Int64(std::int64_t) { return Number(); }
  bool Uint64(std::uint64_t) { return Number(); }
  bool Double(double) { return Number(); }

  bool String(const char* str, rapidjson::SizeType length, bool) {
    if (skip_.Active()) return skip_.Scalar(state_);
    switch (state_) {
      case State::TopText:
        *text_ = std::string(str, length);
        state_ = State::TopKeys;
        return true;
      case State::EntryHash:
        entry_.SetABHash(std::string(str, length));
        state_ = State::EntryKeys;
        return true;
      // The list is present in this state, because StartArray stored an empty one before entering
      // it.
      case State::DependencyItems: entry_.Dependencies()->emplace_back(str, length); return true;
      default: return WrongType("a string");
    }
  }

  bool StartObject() {
    if (skip_.Active()) return skip_.Open();
    switch (state_) {
      case State::Root: state_ = State::TopKeys; return true;
      case State::DetailsValue:
        // A repeated Details object replaces the earlier map as a whole; the two are not merged.
        manifest_.SetDetails(OrvAssetBundleDetailsMap{});
        details_ = &*manifest_.Details();
        // For example, 23,000,000 bytes give 119,791 expected entries and so 262,144 slots, enough
        // for 131,072 bundles without a rebuild.
        details_->Reserve(expected_entries_);
        state_ = State::DetailsKeys;
        return true;
      case State::EntryValue:
        // The last EndObject moved entry_ away, and a moved-from optional still counts as present.
        // Without this reset, a bundle with no ABHash could get a hash of unspecified text.
        entry_ = OrvAssetBundleDetails();
        state_ = State::EntryKeys;
        return true;
      default: return WrongType("an object");
    }
  }

  bool Key(const char* str, rapidjson::SizeType length, bool) {
    // Keys inside a skipped value must not bind: in {"Extra":{"Hash":"x"}} the inner Hash is not
    // the manifest's.
    if (skip_.Active()) return true;
    const std::string_view key(str, length);
    // Kept for WrongType, which names the member when its value turns out to be of the wrong kind.
    key_.assign(key);
    switch (state_) {
      case State::TopKeys:
        if (key == "Pipeline") return Text(&pipeline_);
        if (key == "QuendaVersion") return Text(&quenda_);
        if (key == "Hash") return Text(&hash_);
        if (key == "BuildTarget") return Text(&target_);
        if (key == "ABVersion") return Text(&version_);
        if (key == "Details") return state_ = State::DetailsValue, true;
        return skip_.Start(state_), true;
      case State::DetailsKeys:
        // Every key at this level is a bundle name, even one spelled like a manifest member. It is
        // copied because the value arrives in later calls, when str may no longer be valid.
        entry_name_.assign(key);
        details_->Prefetch(key);
        state_ = State::EntryValue;
        return true;
      case State::EntryKeys:
        if (key == "ABHash") return state_ = State::EntryHash, true;
        if (key == "Dependencies") return state_ = State::DependenciesValue, true;
        return skip_.Start(state_), true;
      default: return WrongType("a member");
    }
  }

  bool EndObject(rapidjson::SizeType) {
    if (skip_.Active()) return skip_.Close(state_);
    switch (state_) {
      case State::TopKeys: state_ = State::Done; return true;
      case State::DetailsKeys: state_ = State::TopKeys; return true;
      case State::EntryKeys:
        // A bundle given twice keeps its first position in the map but takes the later details,
        // since Set overwrites in place.
        details_->Set(entry_name_, std::move(entry_));
        state_ = State::DetailsKeys;
        return true;
      default: return WrongType("the end of an object");
    }
  }

  bool StartArray() {
    if (skip_.Active()) return skip_.Open();
    if (state_ == State::DependenciesValue) {
      // Starting from a fresh list makes [] a present, empty list and lets a repeated member
      // replace the earlier one: ["a"] and then ["b"] leaves only b.
      entry_.SetDependencies(std::vector<std::string>{});
      state_ = State::DependencyItems;
      return true;
    }
    return WrongType("an array");
  }

  bool EndArray(rapidjson::SizeType) {
    if (skip_.Active()) return skip_.Close(state_);
    if (state_ == State::DependencyItems) return state_ = State::EntryKeys, true;
    return WrongType("the end of an array");
  }

  // Copies the texts read into the manifest; the text fields are gathered
  // here so a member given twice keeps its last value, as for Details.
  void Commit() {
    // The outer optional tells whether the member was seen. A null member therefore stores an
    // absent text, while a missing one leaves the manifest's initial value alone.
    if (pipeline_) manifest_.SetPipeline(std::move(*pipeline_));
    if (quenda_) manifest_.SetQuendaVersion(std::move(*quenda_));
    if (hash_) manifest_.SetHash(std::move(*hash_));
    if (target_) manifest_.SetBuildTarget(std::move(*target_));
    if (version_) manifest_.SetABVersion(std::move(*version_));
  }

 private:
  // States ending in Keys wait for a key or the end of the object; those ending in Value, and
  // TopText and EntryHash, wait for the value of the key just read.
  enum class State {
    Root,
    TopKeys,
    TopText,
    DetailsValue,
    DetailsKeys,
    EntryValue,
    EntryKeys,
    EntryHash,
    DependenciesValue,
    DependencyItems,
    Done,
  };

  // A text member: std::nullopt while unseen, then the value (itself optional).
  using TextSlot = std::optional<std::optional<std::string>>;

  // Marks the member as seen with an absent value and aims text_ at the inner optional, which the
  // following String or Null call fills. The slots are members of the reader, so the pointer stays
  // valid between calls.
  bool Text(TextSlot* slot) {
    slot->emplace();
    text_ = &**slot;
    state_ = State::TopText;
    return true;
  }

  // Numbers pass only inside skipped values: "ABVersion": 12 stops the parse with: expected a
  // string or null for "ABVersion", found a number.
  bool Number() { return skip_.Active() ? skip_.Scalar(state_) : WrongType("a number"); }

  // Returns false in every case, so a handler can return the call directly and thereby end the
  // parse. The expected part follows from state_, which must not be changed before this call.
  bool WrongType(std::string_view found) {
    std::string expected;
    switch (state_) {
      case State::Root: expected = "a JSON object"; break;
      case State::TopText: expected = "a string or null for \"" + key_ + "\""; break;
      case State::DetailsValue: expected = "an object or null for \"Details\""; break;
      case State::EntryValue: expected = "an object or null for the bundle \"" + entry_name_ + "\""; break;
      case State::EntryHash: expected = "a string or null for \"ABHash\" of \"" + entry_name_ + "\""; break;
      case State::DependenciesValue:
        expected = "an array or null for \"Dependencies\" of \"" + entry_name_ + "\"";
        break;
      case State::DependencyItems: expected = "a string in \"Dependencies\" of \"" + entry_name_ + "\""; break;
      default: expected = "nothing more"; break;
    }
    error_ = "expected " + expected + ", found " + std::string(found);
    return false;
  }

  OrvAssetBundleManifest& manifest_;
  State state_ = State::Root;
  orv::SkippedValue<State> skip_;
  std::string key_;
  std::string entry_name_;
  OrvAssetBundleDetails entry_;
  OrvAssetBundleDetailsMap* details_ = nullptr;
  // An entry takes about 150 bytes of compact text (a name and a 32-digit
  // hash); sizing for one per 192 bytes keeps the map near the size it ends
  // with while never sizing it beyond a small share of the text.
  static constexpr std::size_t kBytesPerEntry = 192;
  // A text of kMaxJSONBytes gives 67,108,864 / 192 = 349,525 entries, below this cap; the cap
  // bounds the estimate for longer texts, whose size is taken before the parse.
  static constexpr std::size_t kMostReserved = std::size_t{1} << 20;
  std::size_t expected_entries_ = 0;
  std::optional<std::string>* text_ = nullptr;
  TextSlot pipeline_, quenda_, hash_, target_, version_;
  std::string error_;
};

// A template because the compact and the pretty writer are different types. A bundle read as null
// is written as an object with two null members, which reads back to the same details.
template <class Writer>
void WriteManifest(Writer& w, const OrvAssetBundleManifest& m) {
  w.StartObject();
  w.Key("Pipeline");
  orv::WriteOptionalText(w, m.Pipeline());
  w.Key("QuendaVersion");
  orv::WriteOptionalText(w, m.QuendaVersion());
  w.Key("Hash");
  orv::WriteOptionalText(w, m.Hash());
  w.Key("BuildTarget");
  orv::WriteOptionalText(w, m.BuildTarget());
  w.Key("ABVersion");
  orv::WriteOptionalText(w, m.ABVersion());
  w.Key("Details");
  if (!m.Details()) {
    w.Null();
  } else {
    w.StartObject();
    for (const auto& [name, details] : *m.Details()) {
      // The length is passed along so that a name containing a zero character is written whole.
      w.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
      w.StartObject();
      w.Key("ABHash");
      orv::WriteOptionalText(w, details.ABHash());
      w.Key("Dependencies");
      if (!details.Dependencies()) {
        w.Null();
      } else {
        w.StartArray();
        for (const std::string& dependency : *details.Dependencies())
          w.String(dependency.data(), static_cast<rapidjson::SizeType>(dependency.size()));
        w.EndArray();
      }
      w.EndObject();
    }
    w.EndObject();
  }
  w.EndObject();
}

}  // namespace

OrvAssetBundleManifest OrvAssetBundleManifest::FromJSON(std::string_view jsonStr) {
  // The mark is not part of JSON, so it has to go before the parser sees the text.
  if (jsonStr.starts_with(kBom)) jsonStr.remove_prefix(kBom.size());
  OrvAssetBundleManifest manifest;
  ManifestReader handler(manifest);
  handler.ExpectTextOf(jsonStr.size());
  orv::ParseJsonText(jsonStr, handler, "OrvAssetBundleManifest: ", engine::JsonLimits{.maxBytes = kMaxJSONBytes});
  // Reached only when the parse succeeded; a failure throws, and the half-filled local manifest is
  // dropped with it.
  handler.Commit();
  return manifest;
}

OrvAssetBundleManifest OrvAssetBundleManifest::FromJSONBytes(std::span<const std::uint8_t> bytes) {
  // The bytes are viewed in place, not copied, so they need to stay valid only for this call.
  return FromJSON(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string OrvAssetBundleManifest::ToJSON(bool prettyPrint) const {
  return orv::WriteJsonText(prettyPrint, [this](auto& writer) { WriteManifest(writer, *this); });
}

std::vector<std::string> OrvAssetBundleManifest::GetAllAssetBundles() const {
  std::vector<std::string> names;
  if (!m_DetailsMap) return names;
  names.reserve(m_DetailsMap->size());
  for (const auto& entry : *m_DetailsMap) names.push_back(entry.first);
  return names;
}

std::vector<std::string> OrvAssetBundleManifest::GetAllAssetBundlesWithVariant() const { return GetAllAssetBundles(); }

// Dependencies of dependencies are not followed: if a lists b and b lists c, the answer for a is
// just b.
std::vector<std::string> OrvAssetBundleManifest::GetAllDependencies(std::string_view assetBundleName) const {
  if (!m_DetailsMap) return {};
  const OrvAssetBundleDetails* details = m_DetailsMap->Find(assetBundleName);
  if (!details || !details->Dependencies()) return {};
  return *details->Dependencies();
}

std::vector<std::string> OrvAssetBundleManifest::GetDirectDependencies(std::string_view assetBundleName) const {
  return GetAllDependencies(assetBundleName);
}

engine::Hash128 OrvAssetBundleManifest::GetAssetBundleHash(std::string_view assetBundleName) const {
  if (!m_DetailsMap) return {};
  const OrvAssetBundleDetails* details = m_DetailsMap->Find(assetBundleName);
  // An unknown bundle and one without a hash both give the zero hash, so callers cannot tell them
  // apart by the result.
  if (!details || !details->ABHash()) return {};
  return engine::Hash128::Parse(*details->ABHash());
}

// Meant for reading, not for restoring: an absent text prints like an empty one. Absent Details
// print on one line, while an empty map prints its brackets on two.
std::string OrvAssetBundleManifest::ToString() const {
  std::string text = "OrvAssetBundleManifest:\n";
  text += "  Pipeline:[" + m_BuildPipeline.value_or("") + "]\n";
  text += "  QuendaVersion:[" + m_QuendaVersion.value_or("") + "]\n";
  text += "  BuildTarget:[" + m_BuildTarget.value_or("") + "]\n";
  text += "  ABVersion:[" + m_AssetBundleVersion.value_or("") + "]\n";
  if (m_DetailsMap) {
    text += "  Details:[\n";
    for (const auto& [name, details] : *m_DetailsMap) text += "    \"" + name + "\":" + details.ToString() + "\n";
    text += "  ]\n";
  } else {
    text += "  Details:[]\n";
  }
  return text;
}
