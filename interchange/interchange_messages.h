#pragma once
// The catalogue keys of the import's and export's own failure messages, so that the interface
// shows them in its language: the readers and writers fail with fixed English texts (which the
// command line prints as they are), and this table names the key for each, with the values a
// message carries (an FDX file's size, the XML parser's own description). A message not in the
// table (a file system's error text) is shown as it was received.

#include <map>
#include <optional>
#include <string>

namespace penlore::interchange {

struct CatalogueMessage {
  std::string key;                            // "scriptToolbar.importErrors.noParagraphs"
  std::map<std::string, std::string> values;  // {"size": "10.00"}
};

std::optional<CatalogueMessage> catalogueMessageOf(const std::string& message);

}  // namespace penlore::interchange
