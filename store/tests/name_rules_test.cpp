// The rule for project names and script titles: trimmed, not blank, at most 200 characters.

#include "store/name_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace penlore::store {
namespace {

// Builds the long inputs by count of characters, not of bytes: "ж" takes two bytes in UTF-8, so
// 200 copies make 400 bytes that still fit a limit of 200 characters.
std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(NameRules, NamesAreTrimmedAndBlankOrTooLongOnesRefused) {
  struct Case {
    const char* name;
    std::string text;
    std::string trimmed;
    const char* errorKey;  // null: accepted
  };
  const Case cases[] = {
      {"trimmed", "  Season One \t", "Season One", nullptr},
      {"no-break spaces", "\u00a0Pilot\u3000", "Pilot", nullptr},
      {"empty", "", "", kNameRequiredKey},
      {"only white space", " \n\t\u00a0", "", kNameRequiredKey},
      {"at the limit", repeated("a", 200), repeated("a", 200), nullptr},
      {"one past the limit", repeated("a", 201), repeated("a", 201), kNameTooLongKey},
      {"the limit counts characters, not bytes", repeated("ж", 200), repeated("ж", 200), nullptr},
      {"white space around does not count", "  " + repeated("é", 200) + "  ", repeated("é", 200), nullptr},
      {"a very long name", repeated("x", 5000), repeated("x", 5000), kNameTooLongKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NameCheck check = checkName(c.text, "Project name");
    // The trimmed text is checked for refused names too. A name of 201 characters comes back whole
    // beside its error key, not cut down to 200.
    EXPECT_EQ(check.name, c.trimmed);
    if (c.errorKey) {
      EXPECT_EQ(check.errorKey, c.errorKey);
      EXPECT_FALSE(check.error.empty());
    } else {
      // An accepted name is known by its null key, so a case with a null errorKey fails if the
      // check sets one.
      EXPECT_FALSE(check.errorKey);
    }
  }
}

}  // namespace
}  // namespace penlore::store
