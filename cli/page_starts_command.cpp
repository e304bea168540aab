/*
 * Loads a stored document, calculates where its pages start and prints the result as one line of
 * JSON, an array with an entry per page start. An empty result prints as [].
 */
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/io.h"
#include "common/json.h"
#include "editor/page_metrics.h"
#include "editor/stored_form.h"

namespace penlore::cli {

int runPageStarts(const Args& args) {
  if (args.size() != 1) return fail("page-starts needs one DOC (see --help)");
  auto content = readInputFile(args[0]);
  if (!content) return 1;
  auto doc = editor::readStoredDocument(*content);
  if (!doc) return fail("Invalid stored document: " + doc.errorMessage());
  // Each entry's keys in the order they are documented.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& start : editor::calculatePageStarts(*doc))
    out.push_back({{"index", start.index}, {"page", start.page}, {"manual", start.manual}});
  // The replace handler turns invalid UTF-8 into replacement characters, where the default would
  // throw.
  return writeStandardOutput(out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
}

}  // namespace penlore::cli
