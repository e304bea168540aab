/*
 * Trims the name first and tests what is left, so the trimmed name is returned even with a
 * refusal.
 */
#include "store/name_rules.h"

#include "common/unicode_text.h"

namespace penlore::store {

NameCheck checkName(std::string_view text, const std::string& what) {
  NameCheck check;
  check.name = std::string(common::trimText(text));
  if (check.name.empty()) {
    check.errorKey = kNameRequiredKey;
    check.error = what + " is required";
    return check;
  }
  std::size_t length = 0;
  // Each call moves i past one code point, so "é" in two bytes counts once.
  for (std::size_t i = 0; i < check.name.size(); ++length) common::nextCodePoint(check.name, i);
  if (length > kMaxNameLength) {
    check.errorKey = kNameTooLongKey;
    check.error = what + " is longer than " + std::to_string(kMaxNameLength) + " characters";
  }
  return check;
}

}  // namespace penlore::store
