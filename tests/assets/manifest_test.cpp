/*
 * Pins down how a bundle manifest is read from JSON, queried and written back, and how its details
 * entries and their ordered map behave. Most cases feed a small text to FromJSON and look at the
 * result through the query methods, which turn absent values into empty lists or the zero hash,
 * while the plain accessors keep absent and empty apart. Bad input has to surface as
 * ManifestParseError, with exact messages and offsets in some cases. The last test works on the
 * map alone, without any JSON.
 */
#include <gtest/gtest.h>

#include "assets/ManifestParseError.h"
#include "assets/OrvAssetBundleManifest.h"
#include "hostile_inputs.h"

namespace {

using Strings = std::vector<std::string>;

// Neither the bundles nor the dependencies of the first one are in alphabetical order, so a reader
// that sorted them would fail the order checks. Bundle "a" has a null hash to cover the absent
// case.
constexpr const char* kSample = R"({
  "Pipeline": "orv-pack", "QuendaVersion": "q1", "Hash": "setHash", "BuildTarget": "Android",
  "ABVersion": "1.0.12",
  "Details": {
    "lua/main-orvdot-lua-orvdot-bytes": {"ABHash": "00112233445566778899aabbccddeeff", "Dependencies": ["b", "a"]},
    "b": {"ABHash": "ffeeddccbbaa99887766554433221100", "Dependencies": []},
    "a": {"ABHash": null, "Dependencies": []}
  }
})";

TEST(OrvAssetBundleManifestTest, EmptyObjectGivesAbsentTextsAndAnEmptyMap) {
  const auto m = OrvAssetBundleManifest::FromJSON("{}");
  EXPECT_FALSE(m.Pipeline() || m.QuendaVersion() || m.BuildTarget() || m.ABVersion() || m.Hash());
  // A missing "Details" leaves a present, empty map, unlike an explicit null, which leaves no map.
  // The ASSERT guards the dereference below.
  ASSERT_TRUE(m.Details());
  EXPECT_TRUE(m.Details()->empty());
  EXPECT_TRUE(m.GetAllAssetBundles().empty());
  EXPECT_TRUE(m.GetAllDependencies("x").empty());
  EXPECT_EQ(m.GetAssetBundleHash("x"), engine::Hash128());
}

TEST(OrvAssetBundleManifestTest, ReadsMembersAndKeepsTheFileOrder) {
  const auto m = OrvAssetBundleManifest::FromJSON(kSample);
  EXPECT_EQ(m.Pipeline(), "orv-pack");
  EXPECT_EQ(m.QuendaVersion(), "q1");
  EXPECT_EQ(m.Hash(), "setHash");
  EXPECT_EQ(m.BuildTarget(), "Android");
  EXPECT_EQ(m.ABVersion(), "1.0.12");
  EXPECT_EQ(m.GetAllAssetBundles(), (Strings{"lua/main-orvdot-lua-orvdot-bytes", "b", "a"}));
  EXPECT_EQ(m.GetAllAssetBundlesWithVariant(), m.GetAllAssetBundles());
  EXPECT_EQ(m.GetAllDependencies("lua/main-orvdot-lua-orvdot-bytes"), (Strings{"b", "a"}));
  EXPECT_EQ(m.GetDirectDependencies("lua/main-orvdot-lua-orvdot-bytes"), (Strings{"b", "a"}));
  EXPECT_EQ(m.GetAssetBundleHash("b").ToString(), "ffeeddccbbaa99887766554433221100");
  // The null hash of "a" and the unknown bundle "x" in the test above both read as the zero hash,
  // so this result alone does not tell whether a bundle is listed.
  EXPECT_EQ(m.GetAssetBundleHash("a"), engine::Hash128());
  EXPECT_TRUE(m.GetAllDependencies("B").empty()) << "keys compare case-sensitively";
}

TEST(OrvAssetBundleManifestTest, UnknownMembersAreSkippedAtEveryObjectLevel) {
  const auto m = OrvAssetBundleManifest::FromJSON(R"({"Comment": {"deep": [1, {"x": null}], "n": 2},
    "ABVersion": "2.0", "Extra": [true, "s"],
    "Details": {"a": {"Comment": "c", "ABHash": "h", "More": {"k": [[]]}, "Dependencies": ["z"]}}})");
  EXPECT_EQ(m.ABVersion(), "2.0");
  EXPECT_EQ(m.GetAllAssetBundles(), Strings{"a"});
  // The stored text comes back as written: "h" is no valid 128-bit hash, yet parsing the manifest
  // accepts it.
  EXPECT_EQ(m.Details()->Find("a")->ABHash(), "h");
  EXPECT_EQ(m.GetAllDependencies("a"), Strings{"z"});
}

TEST(OrvAssetBundleManifestTest, WrongTypesAndMalformedTextThrowParseErrors) {
  // The first nine have a wrong type somewhere, down to single list elements; then come a root
  // that is an array, a missing brace, text after the end, empty input and a byte that is not
  // valid UTF-8.
  const char* cases[] = {
      R"({"ABVersion": 1})",
      R"({"Pipeline": {"a": "b"}})",
      R"({"Hash": ["x"]})",
      R"({"Details": []})",
      R"({"Details": {"a": "text"}})",
      R"({"Details": {"a": {"ABHash": true}}})",
      R"({"Details": {"a": {"Dependencies": "b"}}})",
      R"({"Details": {"a": {"Dependencies": ["b", 3]}}})",
      R"({"Details": {"a": {"Dependencies": [null]}}})",
      R"(["not", "an", "object"])",
      R"({"ABVersion": "1.0")",
      R"({"ABVersion": "1.0"} trailing)",
      "",
      "{\"ABVersion\": \"\xff\"}",
  };
  for (const char* text : cases) EXPECT_THROW(OrvAssetBundleManifest::FromJSON(text), orv::ManifestParseError) << text;
  try {
    OrvAssetBundleManifest::FromJSON(R"({"Details": {"main": {"ABHash": 12}}})");
    // Reached only when nothing was thrown, so a silently accepted number cannot pass.
    FAIL();
  } catch (const orv::ManifestParseError& e) {
    // The offset counts bytes from 0 to the start of the bad value: the text up to and including
    // the space after "ABHash": is 32 bytes long, so the 1 of 12 sits at 32.
    EXPECT_STREQ(e.what(),
                 "OrvAssetBundleManifest: expected a string or null for \"ABHash\" of \"main\", found a number "
                 "(at offset 32)");
  }
}

TEST(OrvAssetBundleManifestTest, DeepNestingIsAParseErrorEvenInAMemberThatIsSkipped) {
  using orv::test::NestedJsonArrays;
  // The limit counts objects and arrays together. In the second case the prefix is 11 bytes and
  // opens one level, so the 64th bracket is level 65, at 11 + 63 = 74. In the third it is 24 bytes
  // and opens three levels, so the 62nd bracket is too deep, at 24 + 61 = 85. The first case fails
  // on its type at offset 0, before depth matters.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {NestedJsonArrays(), "expected a JSON object, found an array (at offset 0)"},
      {NestedJsonArrays(orv::test::kHostileJsonDepth, R"({"Comment":)", "}"),
       "nesting deeper than 64 levels (at offset 74)"},
      {NestedJsonArrays(orv::test::kHostileJsonDepth, R"({"Details":{"a":{"More":)", "}}}"),
       "nesting deeper than 64 levels (at offset 85)"},
  };
  for (const auto& [text, error] : cases) {
    try {
      OrvAssetBundleManifest::FromJSON(text);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << error;
    } catch (const orv::ManifestParseError& e) {
      EXPECT_EQ(std::string(e.what()), "OrvAssetBundleManifest: " + error);
    }
  }
}

TEST(OrvAssetBundleManifestTest, NullStoresAbsentValuesAndQueriesReadThemAsEmpty) {
  auto m = OrvAssetBundleManifest::FromJSON(
      R"({"Pipeline": null, "Details": {"a": {"ABHash": "h", "Dependencies": null}, "b": {"ABHash": "h"}, "c": null}})");
  EXPECT_FALSE(m.Pipeline());
  EXPECT_TRUE(m.GetAllDependencies("a").empty());
  EXPECT_TRUE(m.GetAllDependencies("b").empty()) << "a missing list reads as empty";
  EXPECT_TRUE(m.GetAllDependencies("c").empty());
  // An entry whose value is null still counts as a bundle and keeps its place.
  EXPECT_EQ(m.GetAllAssetBundles(), (Strings{"a", "b", "c"}));

  const auto nullMap = OrvAssetBundleManifest::FromJSON(R"({"Details": null})");
  EXPECT_FALSE(nullMap.Details());
  EXPECT_TRUE(nullMap.GetAllAssetBundles().empty());
  EXPECT_TRUE(nullMap.GetAllDependencies("a").empty());
  EXPECT_EQ(nullMap.GetAssetBundleHash("a"), engine::Hash128());
  // Absent members are written as null rather than left out, so the text always has the same six
  // members, and an absent map stays distinct from an empty one.
  EXPECT_EQ(nullMap.ToJSON(false),
            R"({"Pipeline":null,"QuendaVersion":null,"Hash":null,"BuildTarget":null,"ABVersion":null,"Details":null})");
}

TEST(OrvAssetBundleManifestTest, BytesMayStartWithAByteOrderMark) {
  // The mark is a separate ordinary literal because a raw string would not interpret the \x
  // escapes.
  const std::string text = std::string("\xEF\xBB\xBF") + R"({"ABVersion": "3.1"})";
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  EXPECT_EQ(OrvAssetBundleManifest::FromJSONBytes(bytes).ABVersion(), "3.1");
  EXPECT_EQ(OrvAssetBundleManifest::FromJSON(text).ABVersion(), "3.1");
}

TEST(OrvAssetBundleManifestTest, AMemberGivenTwiceKeepsItsPlaceAndTakesTheLastValue) {
  const auto m = OrvAssetBundleManifest::FromJSON(
      R"({"ABVersion": "1", "Details": {"a": {"ABHash": "1"}, "b": {}, "a": {"ABHash": "2"}}, "ABVersion": "2"})");
  EXPECT_EQ(m.ABVersion(), "2");
  // The second "a" overwrites the value in the first one's slot; had it been appended, the order
  // would be b, a.
  EXPECT_EQ(m.GetAllAssetBundles(), (Strings{"a", "b"}));
  EXPECT_EQ(m.Details()->Find("a")->ABHash(), "2");
}

TEST(OrvAssetBundleManifestTest, WritesMembersInTheFixedOrder) {
  // The input has its members in the reverse of the output order, inside the entry too, so output
  // that merely echoed the input would fail.
  const auto m = OrvAssetBundleManifest::FromJSON(R"({"Details": {"x/y": {"Dependencies": ["d"], "ABHash": "h"}},
    "ABVersion": "1.2", "BuildTarget": "Android", "Hash": "H", "QuendaVersion": "Q", "Pipeline": "P"})");
  EXPECT_EQ(m.ToJSON(false),
            R"({"Pipeline":"P","QuendaVersion":"Q","Hash":"H","BuildTarget":"Android","ABVersion":"1.2",)"
            R"("Details":{"x/y":{"ABHash":"h","Dependencies":["d"]}}})");
  EXPECT_EQ(m.ToJSON(true), R"({
    "Pipeline": "P",
    "QuendaVersion": "Q",
    "Hash": "H",
    "BuildTarget": "Android",
    "ABVersion": "1.2",
    "Details": {
        "x/y": {
            "ABHash": "h",
            "Dependencies": [
                "d"
            ]
        }
    }
})");
}

TEST(OrvAssetBundleManifestTest, WrittenTextReadsBackToTheSameManifest) {
  const auto first = OrvAssetBundleManifest::FromJSON(kSample);
  for (const bool pretty : {false, true}) {
    const auto second = OrvAssetBundleManifest::FromJSON(first.ToJSON(pretty));
    EXPECT_EQ(second.ToString(), first.ToString());
    // ToString leaves out the set hash, so only this comparison would notice if "Hash" were lost
    // on the way.
    EXPECT_EQ(second.ToJSON(false), first.ToJSON(false));
  }
}

TEST(OrvAssetBundleManifestTest, ToStringListsEveryBundleWithoutTheSetHash) {
  EXPECT_EQ(OrvAssetBundleManifest::FromJSON(kSample).ToString(),
            "OrvAssetBundleManifest:\n"
            "  Pipeline:[orv-pack]\n"
            "  QuendaVersion:[q1]\n"
            "  BuildTarget:[Android]\n"
            "  ABVersion:[1.0.12]\n"
            "  Details:[\n"
            "    \"lua/main-orvdot-lua-orvdot-bytes\":{ABHash:00112233445566778899aabbccddeeff, Dependencies:[b,a]}\n"
            "    \"b\":{ABHash:ffeeddccbbaa99887766554433221100, Dependencies:[]}\n"
            "    \"a\":{ABHash:, Dependencies:[]}\n"
            "  ]\n");
  // Details has to be cleared by hand to reach the absent case. It prints as a pair of brackets on
  // one line, where the sample's entries take a line each.
  OrvAssetBundleManifest absent;
  absent.SetDetails(std::nullopt);
  const std::string text = absent.ToString();
  EXPECT_TRUE(text.ends_with("\n  Details:[]\n")) << text;
  EXPECT_TRUE(text.starts_with("OrvAssetBundleManifest:\n  Pipeline:[]\n"));
}

TEST(OrvAssetBundleManifestTest, ReturnedListsAreCopies) {
  const auto m = OrvAssetBundleManifest::FromJSON(kSample);
  // Changes the returned lists by adding, overwriting and clearing, then asks again: callers may
  // edit what they get without touching the manifest.
  auto deps = m.GetAllDependencies("lua/main-orvdot-lua-orvdot-bytes");
  deps.push_back("c");
  deps[0] = "changed";
  EXPECT_EQ(m.GetAllDependencies("lua/main-orvdot-lua-orvdot-bytes"), (Strings{"b", "a"}));
  auto names = m.GetAllAssetBundles();
  names.clear();
  EXPECT_EQ(m.GetAllAssetBundles().size(), 3u);
}

// Equals is not reflexive: two absent hashes match, but an absent list matches nothing. Code that
// looks for changes with it will see an entry without a list as different each time.
TEST(OrvAssetBundleDetailsTest, EqualsComparesHashAndListInOrder) {
  using D = OrvAssetBundleDetails;
  const D ab("h", Strings{"a", "b"});
  const D ab2("h", Strings{"a", "b"});
  const D ba("h", Strings{"b", "a"});
  const D other_hash("g", Strings{"a", "b"});
  const D no_hash(std::nullopt, Strings{});
  const D no_hash2(std::nullopt, Strings{});
  const D no_list("h", std::nullopt);
  EXPECT_TRUE(ab.Equals(&ab2));
  EXPECT_FALSE(ab.Equals(&ba));
  EXPECT_FALSE(ab.Equals(&other_hash));
  EXPECT_FALSE(ab.Equals(nullptr));
  EXPECT_TRUE(no_hash.Equals(&no_hash2));
  EXPECT_FALSE(no_list.Equals(&no_list)) << "an absent list equals nothing, itself included";
  EXPECT_FALSE(ab.Equals(&no_list));
  // A list that is only a prefix of the other must not match, which a comparison stopping at the
  // shorter end would miss.
  EXPECT_FALSE(D("h", Strings{"a"}).Equals(&ab));
  EXPECT_EQ(ab.ToString(), "{ABHash:h, Dependencies:[a,b]}");
  EXPECT_EQ(no_list.ToString(), "{ABHash:h, Dependencies:[]}");
}

}  // namespace

namespace {

// Gives the keys their pattern: Name(7) is "b7".
std::string Name(int i) { return std::string(1, 'b').append(std::to_string(i)); }

TEST(OrvAssetBundleDetailsMapTest, KeepsInsertionOrderThroughGrowthRemovalAndCopies) {
  OrvAssetBundleDetailsMap map;
  for (int i = 0; i < 1000; ++i) map.Set(Name(i), OrvAssetBundleDetails(std::to_string(i), Strings{}));
  // Sets an existing key again, so the size below stays 1000 and position 7 still holds "b7", now
  // with the new value.
  map.Set("b7", OrvAssetBundleDetails("seven", Strings{}));
  ASSERT_EQ(map.size(), 1000u);
  EXPECT_EQ(map.Find("b7")->ABHash(), "seven");
  EXPECT_EQ(std::next(map.begin(), 7)->first, "b7") << "a replaced entry keeps its place";
  EXPECT_EQ(map.Find("b1000"), nullptr);

  // Taken before the removal, so "b0" must survive here after it is gone from the original; the
  // two maps share no state.
  OrvAssetBundleDetailsMap copy = map;
  EXPECT_TRUE(map.Remove("b0"));
  EXPECT_FALSE(map.Remove("b0"));
  EXPECT_EQ(map.begin()->first, "b1");
  // With "b0" gone, the 999 others each stand one place earlier, so they are looked up one by one
  // to show that key lookup still agrees with the order.
  for (int i = 1; i < 1000; ++i) ASSERT_NE(map.Find(Name(i)), nullptr) << i;
  EXPECT_EQ(copy.size(), 1000u);
  EXPECT_NE(copy.Find("b0"), nullptr);

  OrvAssetBundleDetailsMap moved = std::move(copy);
  EXPECT_EQ(moved.Find("b999")->ABHash(), "999");
  moved.Clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(moved.Find("b1"), nullptr);
  // A cleared map has to stay usable: the old keys are gone and new ones can be added and found.
  moved.Set("again", {});
  EXPECT_NE(moved.Find("again"), nullptr);
}

}  // namespace
