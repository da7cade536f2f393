// The user's language from a locale name, and what the device tells.

#include <gtest/gtest.h>

#include <string>

#include "engine/system_info.h"
#include "engine/system_language.h"

namespace orv::test {
namespace {

using engine::SystemLanguage;

// Both separators and either letter case work, and an encoding after a dot or a modifier after @
// does not matter. For Chinese the rest of the name decides: TW, HK and Hant give the traditional
// form, CN or nothing the simplified one. A full word such as "english" is not a language code.
TEST(SystemLanguageTest, ALocaleNameGivesItsLanguage) {
  const struct {
    const char* locale;
    SystemLanguage language;
  } cases[] = {
      {"en_US.UTF-8", SystemLanguage::English},
      {"de_DE", SystemLanguage::German},
      {"pt-BR", SystemLanguage::Portuguese},
      {"fr", SystemLanguage::French},
      {"zh_CN.UTF-8", SystemLanguage::ChineseSimplified},
      {"zh_TW", SystemLanguage::ChineseTraditional},
      {"zh_HK.Big5", SystemLanguage::ChineseTraditional},
      {"zh-Hant-TW", SystemLanguage::ChineseTraditional},
      {"zh", SystemLanguage::ChineseSimplified},
      {"nb_NO", SystemLanguage::Norwegian},
      {"sr_RS@latin", SystemLanguage::SerboCroatian},
      {"JA_jp", SystemLanguage::Japanese},
      {"vi_VN", SystemLanguage::Vietnamese},
      {"C", SystemLanguage::Unknown},
      {"POSIX", SystemLanguage::Unknown},
      {"", SystemLanguage::Unknown},
      {"xx_YY", SystemLanguage::Unknown},
      {"english", SystemLanguage::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(engine::SystemLanguageFromLocale(c.locale), c.language) << c.locale;
}

TEST(SystemLanguageTest, EveryLanguageHasOneName) {
  std::size_t count = 0;
  const engine::SystemLanguageName* names = engine::SystemLanguageNames(&count);
  // Unknown is the last value, so its number plus one is the table's size. Each entry must stand
  // at the index of its own value, which rules out gaps and duplicates.
  ASSERT_EQ(count, static_cast<std::size_t>(SystemLanguage::Unknown) + 1);
  for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(static_cast<std::size_t>(names[i].language), i) << names[i].name;
}

TEST(SystemInfoTest, TheMachineTellsItsProcessorsMemoryAndSystem) {
  // The values depend on the machine, so only lower bounds can be checked.
  EXPECT_GE(engine::SystemInfo::processorCount(), 1);
  EXPECT_GT(engine::SystemInfo::systemMemorySize(), 0);
  EXPECT_FALSE(engine::SystemInfo::operatingSystem().empty());
}

}  // namespace
}  // namespace orv::test
