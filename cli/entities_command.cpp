/*
 * Computes the scenes, outlines, characters, locations and props of one file and prints them as a
 * single JSON object. Either kind of input ends up as stored-document content, so one calculation
 * serves both.
 */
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
  auto parsed = parseFileWithScriptId(args, "entities", "FILE");
  if (!parsed) return 1;
  const std::string& scriptId = parsed->scriptId;
  auto text = readInputFile(parsed->path);
  if (!text) return 1;
  // A stored document is a JSON object; anything else is screenplay text.
  std::string_view trimmed = common::trimText(*text);
  // The first character after trimming decides, and the untrimmed text is passed on. "INT. KITCHEN
  // - DAY" is converted, text starting with "{" is not, and an empty file is converted too, since
  // front() needs a character.
  std::string content = !trimmed.empty() && trimmed.front() == '{'
                            ? *text
                            : editor::textToDocument(*text);
  editor::EntityLists lists = editor::calculateEntities(content, scriptId);
  nlohmann::json out = {{"scenes", store::toJson(lists.scenes)},
                        {"outlines", store::toJson(lists.outlines)},
                        {"characters", store::toJson(lists.characters)},
                        {"locations", store::toJson(lists.locations)},
                        {"props", store::toJson(lists.props)}};
  return writeStandardOutput(common::dumpJson(out) + "\n");
}

}  // namespace penlore::cli
