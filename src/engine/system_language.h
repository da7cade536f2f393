#pragma once
// The language the device's user chose, as the app reads it at start.

#include <cstddef>
#include <string_view>

namespace engine {

enum class SystemLanguage {
  Afrikaans,
  Arabic,
  Basque,
  Belarusian,
  Bulgarian,
  Catalan,
  Chinese,
  Czech,
  Danish,
  Dutch,
  English,
  Estonian,
  Faroese,
  Finnish,
  French,
  German,
  Greek,
  Hebrew,
  Hungarian,
  Icelandic,
  Indonesian,
  Italian,
  Japanese,
  Korean,
  Latvian,
  Lithuanian,
  Norwegian,
  Polish,
  Portuguese,
  Romanian,
  Russian,
  SerboCroatian,
  Slovak,
  Slovenian,
  Spanish,
  Swedish,
  Thai,
  Turkish,
  Ukrainian,
  Vietnamese,
  ChineseSimplified,
  ChineseTraditional,
  Hindi,
  Unknown,
};

// Every language with its name, in declaration order.
struct SystemLanguageName {
  SystemLanguage language;
  std::string_view name;
};
const SystemLanguageName* SystemLanguageNames(std::size_t* count);

// The language of a POSIX locale name ("de_DE.UTF-8", "zh_TW", "pt-BR");
// Unknown for "C", "POSIX", an empty name or a language not listed.
SystemLanguage SystemLanguageFromLocale(std::string_view locale);

}  // namespace engine
