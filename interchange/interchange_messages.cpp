/*
 * Maps an English failure text to a catalogue key by comparing the text itself. Fixed messages are
 * looked up in a table first; two others are recognised by the constant text around a variable
 * part, which is cut out and returned as a named value. Wording here has to stay identical to the
 * wording the failing code produces, or the lookup finds nothing.
 */
#include "interchange/interchange_messages.h"

#include <utility>

namespace penlore::interchange {

namespace {

struct Fixed {
  const char* message;
  const char* key;
};

// Entries are matched whole and case-sensitively, so even a changed full stop breaks the match.
constexpr Fixed kFixed[] = {
    {"Failed to read file", "scriptToolbar.importRefusal.unreadable"},
    {"Invalid file extension. Please select a .fdx file.",
     "scriptToolbar.importErrors.invalidExtensionFdx"},
    {"File validation failed", "scriptToolbar.importErrors.validationFailed"},
    {"Empty file content", "scriptToolbar.importErrors.emptyContent"},
    {"Invalid FDX file: Missing FinalDraft root element",
     "scriptToolbar.importErrors.missingFinalDraft"},
    {"Invalid FDX file: Missing Content section", "scriptToolbar.importErrors.missingContent"},
    {"Invalid FDX file: No Paragraph elements found in Content section",
     "scriptToolbar.importErrors.noParagraphs"},
    {"XML validation failed", "scriptToolbar.importErrors.xmlValidationFailed"},
    {"No valid content found in FDX file", "scriptToolbar.importErrors.noValidContent"},
    {"Failed to parse FDX file", "scriptToolbar.importErrors.parseFailed"},
    {"No content to export", "scriptToolbar.exportErrors.noContent"},
    {"Failed to convert script to Fountain format",
     "scriptToolbar.exportErrors.fountainConversion"},
    {"Failed to convert script to FDX format", "scriptToolbar.exportErrors.fdxConversion"},
};

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}
// The length test must come first: with a shorter text the unsigned subtraction would wrap and
// compare would throw for a position past the end.
bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::optional<CatalogueMessage> catalogueMessageOf(const std::string& message) {
  for (const Fixed& fixed : kFixed) {
    if (message == fixed.message) return CatalogueMessage{fixed.key, {}};
  }
  const std::string large = "File too large (", largeEnd = "MB). Maximum size is 10MB.";
  // The strict length test demands at least one character between the two constant parts. "File
  // too large (10.00MB). Maximum size is 10MB." has 47 characters; taking off 16 in front and 26
  // behind leaves the 5 of "10.00".
  if (startsWith(message, large) && endsWith(message, largeEnd) &&
      message.size() > large.size() + largeEnd.size()) {
    return CatalogueMessage{
        "scriptToolbar.importErrors.tooLargeFdx",
        {{"size", message.substr(large.size(), message.size() - large.size() - largeEnd.size())}}};
  }
  // Only the beginning is fixed here, so everything after it becomes the detail, even when that is
  // empty.
  const std::string xml = "XML parsing error: ";
  if (startsWith(message, xml)) {
    // The parser's own description is given as it is.
    return CatalogueMessage{"scriptToolbar.importErrors.xmlParse",
                            {{"detail", message.substr(xml.size())}}};
  }
  return std::nullopt;
}

}  // namespace penlore::interchange
