/*
 * Turns file extensions and suggested names into plain values for setting up a file dialog, and
 * settles the final name of the file chosen there. Import patterns and the save filter share one
 * glob builder, so both ignore case alike. File system queries use error codes, so a failed query
 * counts as "no" instead of throwing.
 */
#include "host/desktop/file_chooser_plan.h"

#include <cctype>

namespace penlore::host {

std::string anyCasePattern(const std::string& extension) {
  std::string pattern = "*";
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      // Brackets make a glob character literal: '*' becomes "[*]", which matches just an asterisk.
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

std::vector<std::string> acceptPatterns(const std::vector<std::string>& accept) {
  std::vector<std::string> patterns;
  for (const std::string& entry : accept) {
    if (entry.size() < 2 || entry[0] != '.') continue;
    patterns.push_back(anyCasePattern(entry));
  }
  return patterns;
}

SaveDialogPlan planSaveDialog(const std::string& suggestedName, const std::string& filterName,
                              const std::string& mimeType, const std::string& extension,
                              const std::filesystem::path& downloads) {
  SaveDialogPlan plan;
  plan.currentName = suggestedName;
  std::error_code ec;
  if (std::filesystem::is_directory(downloads, ec)) plan.folder = downloads;
  plan.filterName = filterName;
  plan.mimeType = mimeType;
  plan.pattern = anyCasePattern(extension);
  return plan;
}

std::filesystem::path withChosenExtension(const std::filesystem::path& chosen,
                                          const std::string& extension) {
  std::string ext = chosen.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Only the chosen name was lowercased, so `extension` must arrive in lower case with its dot.
  if (ext == extension) return chosen;
  std::filesystem::path out = chosen;
  // Appends rather than replaces: "Draft.v2" becomes "Draft.v2.pdf".
  out += extension;
  // The dialog asked before replacing the name typed, not this one: an existing file keeps it.
  std::error_code ec;
  return std::filesystem::exists(out, ec) ? chosen : out;
}

}  // namespace penlore::host
