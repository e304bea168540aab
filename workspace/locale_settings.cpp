/*
 * Settles the interface language by letting a valid stored code win over the system tag; once a
 * detected code has been stored, later calls ignore the tag they are given.
 */
#include "workspace/locale_settings.h"

#include <algorithm>
#include <cctype>

#include "common/key_value_store.h"

namespace penlore::workspace {

const std::vector<std::string>& languageCodes() {
  static const std::vector<std::string> codes = {"en", "ru", "es", "fr", "zh", "tr", "de", "pt"};
  return codes;
}

bool isLanguageCode(std::string_view code) {
  const auto& codes = languageCodes();
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

std::string detectLanguage(std::string_view systemLanguage) {
  std::string tag(systemLanguage);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char can hold.
  std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char c) { return std::tolower(c); });
  if (isLanguageCode(tag)) return tag;
  // Without a "-", find gives npos and substr keeps the whole tag, so the check simply fails
  // again; "zh-hant-tw" gives "zh".
  if (std::string base = tag.substr(0, tag.find('-')); isLanguageCode(base)) return base;
  return kDefaultLanguage;
}

std::string LocaleSettings::current(std::string_view systemLanguage) {
  if (storage_) {
    if (auto stored = storage_->get(kLanguageKey); stored && isLanguageCode(*stored)) return *stored;
  }
  std::string detected = detectLanguage(systemLanguage);
  if (storage_) (void)storage_->set(kLanguageKey, detected);  // a storage failure only loses the choice
  return detected;
}

common::Result<std::string> LocaleSettings::set(const std::string& code) {
  if (!isLanguageCode(code)) return common::Result<std::string>::failure("Unknown language: " + code, "bad_params");
  if (storage_) {
    // Unlike in current(), a failed write is returned, so the caller learns the choice was not
    // kept.
    if (auto stored = storage_->set(kLanguageKey, code); !stored.ok()) return common::Result<std::string>(stored.error());
  }
  return code;
}

}  // namespace penlore::workspace
