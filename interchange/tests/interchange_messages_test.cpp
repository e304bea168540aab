// Every failure message of the readers and writers that the interface shows has its catalogue
// key, and the English text there, with the message's values put in, is the message itself.

#include "interchange/interchange_messages.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace penlore::interchange {
namespace {

// Follows a dotted key down the catalogue one part at a time. Failures come back as readable text
// in parentheses, so the comparison in the test fails with the key in view instead of an
// exception.
std::string englishText(const nlohmann::json& catalogue, const std::string& key) {
  const nlohmann::json* node = &catalogue;
  std::size_t start = 0;
  // Less than or equal, so that an empty key, or the empty part after a final dot, is still looked
  // up and reported as missing.
  while (start <= key.size()) {
    const std::size_t dot = key.find('.', start);
    const std::string part =
        key.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // Has to come before the indexing below, because operator[] on a const json object is
    // undefined for a key it lacks.
    if (!node->is_object() || !node->contains(part)) return "(missing " + key + ")";
    node = &(*node)[part];
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return node->is_string() ? node->get<std::string>() : "(not a text: " + key + ")";
}

std::string filledIn(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values) {
    const std::string slot = "{" + name + "}";
    // The search goes on behind the inserted value; a value that contained its own slot would
    // otherwise be replaced without end. "{size}MB" with size "10.00" becomes "10.00MB".
    for (std::size_t at = text.find(slot); at != std::string::npos;
         at = text.find(slot, at + value.size()))
      text.replace(at, slot.size(), value);
  }
  return text;
}

TEST(InterchangeMessages, EachShownMessageReadsTheSameFromTheEnglishCatalogue) {
  std::ifstream file(std::string(PENLORE_SOURCE_DIR) + "/resources/locales/en.json");
  const nlohmann::json english = nlohmann::json::parse(file);
  const char* messages[] = {
      "Failed to read file",
      "Invalid file extension. Please select a .fdx file.",
      "File validation failed",
      "Empty file content",
      "Invalid FDX file: Missing FinalDraft root element",
      "Invalid FDX file: Missing Content section",
      "Invalid FDX file: No Paragraph elements found in Content section",
      "XML validation failed",
      "No valid content found in FDX file",
      "Failed to parse FDX file",
      "No content to export",
      "Failed to convert script to Fountain format",
      "Failed to convert script to FDX format",
      "File too large (10.00MB). Maximum size is 10MB.",
      "XML parsing error: Opening and ending tag mismatch: Text line 1 and Paragraph",
      "XML parsing error: Unknown XML parsing error",
  };
  for (const std::string message : messages) {
    auto known = catalogueMessageOf(message);
    // Stops before the key is read when a message is unknown, and names that message.
    ASSERT_TRUE(known) << message;
    // The part before the first dot picks the top-level section, the rest is walked inside it:
    // "a.b.c" looks up "b.c" in "a".
    const std::size_t dot = known->key.find('.');
    EXPECT_EQ(filledIn(englishText(english[known->key.substr(0, dot)], known->key.substr(dot + 1)),
                       known->values),
              message);
  }
  // The size stays text as it was written; as a number it could lose its zeros, and the filled-in
  // message would no longer match.
  EXPECT_EQ(
      catalogueMessageOf("File too large (10.00MB). Maximum size is 10MB.")->values.at("size"),
      "10.00");
  // A file system's own error text has no key.
  EXPECT_FALSE(catalogueMessageOf("/home/jo/x.pdf: Permission denied"));
  // With no number before "MB" the message does not fit the pattern, so it has no key.
  EXPECT_FALSE(catalogueMessageOf("File too large (MB). Maximum size is 10MB."));
}

}  // namespace
}  // namespace penlore::interchange
