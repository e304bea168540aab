#pragma once
// The interface language of this machine, kept under `penlore_lang` in the key/value storage.
// A stored value that is not one of the eight codes counts as absent; then the language is
// detected from the system's preferred language tag and stored at once.

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace penlore::common {
class KeyValueStore;
}

namespace penlore::workspace {

inline constexpr const char* kLanguageKey = "penlore_lang";
inline constexpr const char* kDefaultLanguage = "en";

struct Language {
  const char* code;
  const char* name;    // in the language itself
  const char* flag;
  const char* locale;  // the tag numbers, plurals and relative times are formatted for
};

// The interface languages in the order of the language menu.
const std::vector<Language>& languages();
// "en", "ru", "es", "fr", "zh", "tr", "de", "pt".
const std::vector<std::string>& languageCodes();
bool isLanguageCode(std::string_view code);

// The language for a system tag: the lower-cased tag when it is a code, else its part before
// the first "-" when that is one, else "en" ("pt-BR" -> "pt", "nl-NL" -> "en").
std::string detectLanguage(std::string_view systemLanguage);

class LocaleSettings {
 public:
  // Without storage (none could be opened) detection runs every time and nothing is kept.
  explicit LocaleSettings(common::KeyValueStore* storage) : storage_(storage) {}

  // The stored code, or the one detected from `systemLanguage` (stored at once).
  std::string current(std::string_view systemLanguage);
  // Stores a known code; an unknown one is refused.
  common::Result<std::string> set(const std::string& code);

 private:
  common::KeyValueStore* storage_;
};

}  // namespace penlore::workspace
