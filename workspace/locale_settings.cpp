/*
 * Holds the table of interface languages and settles which one is used. A stored code wins if the
 * table knows it; otherwise the system's language tag is reduced to a known code, or to the
 * default, and stored.
 */
#include "workspace/locale_settings.h"

#include <algorithm>
#include <cctype>

#include "common/key_value_store.h"

namespace penlore::workspace {

// Codes must be lower case, because detectLanguage lowers the tag before comparing.
const std::vector<Language>& languages() {
  static const std::vector<Language> list = {
      {"en", "English", "\U0001F1EC\U0001F1E7", "en-US"},   {"ru", "Русский", "\U0001F1F7\U0001F1FA", "ru"},
      {"es", "Español", "\U0001F1EA\U0001F1F8", "es"},      {"fr", "Français", "\U0001F1EB\U0001F1F7", "fr"},
      {"zh", "中文", "\U0001F1E8\U0001F1F3", "zh-CN"},      {"tr", "Türkçe", "\U0001F1F9\U0001F1F7", "tr"},
      {"de", "Deutsch", "\U0001F1E9\U0001F1EA", "de"},      {"pt", "Português", "\U0001F1E7\U0001F1F7", "pt-BR"},
  };
  return list;
}

// Derived from the table once, on first use, so a new row there is accepted by the checks too.
const std::vector<std::string>& languageCodes() {
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> out;
    for (const auto& language : languages()) out.emplace_back(language.code);
    return out;
  }();
  return codes;
}

bool isLanguageCode(std::string_view code) {
  const auto& codes = languageCodes();
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Tries the whole tag, then the part before the first hyphen: "pt-BR" becomes "pt-br", then "pt".
// "ja-JP" and an empty tag give the default.
std::string detectLanguage(std::string_view systemLanguage) {
  std::string tag(systemLanguage);
  // The unsigned parameter matters: tolower is undefined for negative char values.
  std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char c) { return std::tolower(c); });
  if (isLanguageCode(tag)) return tag;
  if (std::string base = tag.substr(0, tag.find('-')); isLanguageCode(base)) return base;
  return kDefaultLanguage;
}

// An unknown stored code is replaced by the detected one. Once stored, the choice no longer
// follows the system language.
std::string LocaleSettings::current(std::string_view systemLanguage) {
  if (storage_) {
    if (auto stored = storage_->get(kLanguageKey); stored && isLanguageCode(*stored)) return *stored;
  }
  std::string detected = detectLanguage(systemLanguage);
  if (storage_) (void)storage_->set(kLanguageKey, detected);  // a storage failure only loses the choice
  return detected;
}

// Unknown codes are refused before anything is written. Without storage a known code is still
// returned, but not kept.
common::Result<std::string> LocaleSettings::set(const std::string& code) {
  if (!isLanguageCode(code)) return common::Result<std::string>::failure("Unknown language: " + code, "bad_params");
  if (storage_) {
    if (auto stored = storage_->set(kLanguageKey, code); !stored.ok()) return common::Result<std::string>(stored.error());
  }
  return code;
}

}  // namespace penlore::workspace
