/*
 * Maps locale names to languages and lists the languages with their names, both from constant
 * tables, so no call changes any state. A locale name loses its encoding and modifier, is lowered
 * in case and is split into a language and a rest. Chinese is decided by that rest; other
 * languages are looked up by code alone.
 */
#include "engine/system_language.h"

#include <cctype>
#include <iterator>
#include <string>

namespace engine {
namespace {

// Rows stand in enum order, so row n holds the enumerator whose value is n. A language added to
// the enum needs its row at the same place to keep this.
constexpr SystemLanguageName kNames[] = {
    {SystemLanguage::Afrikaans, "Afrikaans"},
    {SystemLanguage::Arabic, "Arabic"},
    {SystemLanguage::Basque, "Basque"},
    {SystemLanguage::Belarusian, "Belarusian"},
    {SystemLanguage::Bulgarian, "Bulgarian"},
    {SystemLanguage::Catalan, "Catalan"},
    {SystemLanguage::Chinese, "Chinese"},
    {SystemLanguage::Czech, "Czech"},
    {SystemLanguage::Danish, "Danish"},
    {SystemLanguage::Dutch, "Dutch"},
    {SystemLanguage::English, "English"},
    {SystemLanguage::Estonian, "Estonian"},
    {SystemLanguage::Faroese, "Faroese"},
    {SystemLanguage::Finnish, "Finnish"},
    {SystemLanguage::French, "French"},
    {SystemLanguage::German, "German"},
    {SystemLanguage::Greek, "Greek"},
    {SystemLanguage::Hebrew, "Hebrew"},
    {SystemLanguage::Hungarian, "Hungarian"},
    {SystemLanguage::Icelandic, "Icelandic"},
    {SystemLanguage::Indonesian, "Indonesian"},
    {SystemLanguage::Italian, "Italian"},
    {SystemLanguage::Japanese, "Japanese"},
    {SystemLanguage::Korean, "Korean"},
    {SystemLanguage::Latvian, "Latvian"},
    {SystemLanguage::Lithuanian, "Lithuanian"},
    {SystemLanguage::Norwegian, "Norwegian"},
    {SystemLanguage::Polish, "Polish"},
    {SystemLanguage::Portuguese, "Portuguese"},
    {SystemLanguage::Romanian, "Romanian"},
    {SystemLanguage::Russian, "Russian"},
    {SystemLanguage::SerboCroatian, "SerboCroatian"},
    {SystemLanguage::Slovak, "Slovak"},
    {SystemLanguage::Slovenian, "Slovenian"},
    {SystemLanguage::Spanish, "Spanish"},
    {SystemLanguage::Swedish, "Swedish"},
    {SystemLanguage::Thai, "Thai"},
    {SystemLanguage::Turkish, "Turkish"},
    {SystemLanguage::Ukrainian, "Ukrainian"},
    {SystemLanguage::Vietnamese, "Vietnamese"},
    {SystemLanguage::ChineseSimplified, "ChineseSimplified"},
    {SystemLanguage::ChineseTraditional, "ChineseTraditional"},
    {SystemLanguage::Hindi, "Hindi"},
    {SystemLanguage::Unknown, "Unknown"},
};

// The view points at a string literal, which lives as long as the program, so rows own nothing.
struct Code {
  std::string_view code;  // ISO 639-1
  SystemLanguage language;
};

// Codes must be lower case, since they are compared with a lowered name. Several may lead to one
// language: "iw" and "in" are the older codes of Hebrew and Indonesian, and "nb", "nn" and "no"
// all give Norwegian. "zh" has no row because it is settled before this table is searched.
constexpr Code kCodes[] = {
    {"af", SystemLanguage::Afrikaans},     {"ar", SystemLanguage::Arabic},        {"eu", SystemLanguage::Basque},
    {"be", SystemLanguage::Belarusian},    {"bg", SystemLanguage::Bulgarian},     {"ca", SystemLanguage::Catalan},
    {"cs", SystemLanguage::Czech},         {"da", SystemLanguage::Danish},        {"nl", SystemLanguage::Dutch},
    {"en", SystemLanguage::English},       {"et", SystemLanguage::Estonian},      {"fo", SystemLanguage::Faroese},
    {"fi", SystemLanguage::Finnish},       {"fr", SystemLanguage::French},        {"de", SystemLanguage::German},
    {"el", SystemLanguage::Greek},         {"he", SystemLanguage::Hebrew},        {"iw", SystemLanguage::Hebrew},
    {"hu", SystemLanguage::Hungarian},     {"is", SystemLanguage::Icelandic},     {"id", SystemLanguage::Indonesian},
    {"in", SystemLanguage::Indonesian},    {"it", SystemLanguage::Italian},       {"ja", SystemLanguage::Japanese},
    {"ko", SystemLanguage::Korean},        {"lv", SystemLanguage::Latvian},       {"lt", SystemLanguage::Lithuanian},
    {"nb", SystemLanguage::Norwegian},     {"nn", SystemLanguage::Norwegian},     {"no", SystemLanguage::Norwegian},
    {"pl", SystemLanguage::Polish},        {"pt", SystemLanguage::Portuguese},    {"ro", SystemLanguage::Romanian},
    {"ru", SystemLanguage::Russian},       {"sh", SystemLanguage::SerboCroatian}, {"sk", SystemLanguage::Slovak},
    {"sl", SystemLanguage::Slovenian},     {"es", SystemLanguage::Spanish},       {"sv", SystemLanguage::Swedish},
    {"th", SystemLanguage::Thai},          {"tr", SystemLanguage::Turkish},       {"uk", SystemLanguage::Ukrainian},
    {"sr", SystemLanguage::SerboCroatian}, {"hr", SystemLanguage::SerboCroatian}, {"bs", SystemLanguage::SerboCroatian},
    {"vi", SystemLanguage::Vietnamese},    {"hi", SystemLanguage::Hindi},
};

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 127 become where char is signed.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// The caller gets a pointer to the static table and must not free it; count is written without a
// check, so it cannot be null.
const SystemLanguageName* SystemLanguageNames(std::size_t* count) {
  *count = std::size(kNames);
  return kNames;
}

// For example "zh-Hant_TW.UTF-8" is cut to "zh-hant_tw", split into "zh" and "hant_tw", and gives
// ChineseTraditional.
SystemLanguage SystemLanguageFromLocale(std::string_view locale) {
  // "ll_CC.encoding@modifier": the language, then the region or script.
  const std::size_t end = locale.find_first_of(".@");
  // Without a "." or "@", end is npos and substr keeps the whole name.
  const std::string name = Lower(locale.substr(0, end));
  const std::size_t split = name.find_first_of("_-");
  const std::string language = name.substr(0, split);
  const std::string rest = split == std::string::npos ? "" : name.substr(split + 1);
  if (language == "zh") {
    // The script is matched as a prefix because a region may follow it; regions must match whole.
    if (rest == "tw" || rest == "hk" || rest == "mo" || rest.starts_with("hant"))
      return SystemLanguage::ChineseTraditional;
    // Plain "zh" and any other region, such as "zh_CN", end here, so this function never returns
    // SystemLanguage::Chinese.
    return SystemLanguage::ChineseSimplified;
  }
  // The whole language part must match, so "fil" is not taken for "fi".
  for (const Code& code : kCodes)
    if (code.code == language) return code.language;
  return SystemLanguage::Unknown;
}

}  // namespace engine
