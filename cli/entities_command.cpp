#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/io.h"
#include "common/json.h"
#include "common/unicode_text.h"
#include "editor/entity_calculator.h"
#include "editor/text_to_document.h"
#include "store/script_store.h"

namespace penlore::cli {

int runEntities(const Args& args) {
  std::string scriptId = "script";
  std::string path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--script-id") {
      if (i + 1 >= args.size()) return fail("--script-id needs an ID");
      scriptId = args[++i];
    } else if (path.empty()) {
      path = args[i];
    } else {
      return fail("entities takes one FILE (see --help)");
    }
  }
  if (path.empty()) return fail("entities needs a FILE (see --help)");
  auto text = readInputFile(path);
  if (!text) return 1;
  // A stored document is a JSON object; anything else is screenplay text.
  std::string_view trimmed = common::trimText(*text);
  std::string content = !trimmed.empty() && trimmed.front() == '{'
                            ? *text
                            : editor::textToDocument(*text);
  editor::EntityLists lists = editor::calculateEntities(content, scriptId);
  nlohmann::json out = {{"scenes", store::toJson(lists.scenes)},
                        {"outlines", store::toJson(lists.outlines)},
                        {"characters", store::toJson(lists.characters)},
                        {"locations", store::toJson(lists.locations)},
                        {"props", store::toJson(lists.props)}};
  writeStandardOutput(common::dumpJson(out) + "\n");
  return 0;
}

}  // namespace penlore::cli
