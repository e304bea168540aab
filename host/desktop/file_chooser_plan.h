#pragma once
// What the desktop's native file choosers are set up with, apart from GTK so that it is tested
// without a display: the import chooser's filter from the page's accept list, the PDF save
// dialog's name, folder and filter.

#include <filesystem>
#include <string>
#include <vector>

namespace penlore::host {

// A glob that matches an extension in any case: ".fdx" gives "*.[fF][dD][xX]".
std::string anyCasePattern(const std::string& extension);

// The patterns of a page's accept list (".fountain", ".fdx"; MIME types are left to GTK).
std::vector<std::string> acceptPatterns(const std::vector<std::string>& accept);

struct SaveDialogPlan {
  std::string currentName;       // the suggested file name
  std::filesystem::path folder;  // where the dialog opens: the downloads when they exist
  std::string filterName;        // "PDF Document"
  std::string mimeType;          // "application/pdf"
  std::string pattern;           // "*.[pP][dD][fF]"
};

// The dialog for `suggestedName` with one file type; `downloads` is the user's download folder.
SaveDialogPlan planSaveDialog(const std::string& suggestedName, const std::string& filterName,
                              const std::string& mimeType, const std::string& extension,
                              const std::filesystem::path& downloads);

// The chosen file as written: the type's extension added when the writer typed a name without it
// and no file has that name already (the dialog asked before replacing only the name typed).
std::filesystem::path withChosenExtension(const std::filesystem::path& chosen,
                                          const std::string& extension);

}  // namespace penlore::host
