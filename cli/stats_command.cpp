/*
 * Prints a stored document's statistics as JSON. The content is used twice: once to calculate the
 * entities, whose needed fields are copied into the inputs, and again by the statistics
 * themselves. Unlike the entities command, it does not convert screenplay text first.
 */
#include "cli/commands.h"
#include "cli/io.h"
#include "editor/entity_calculator.h"
#include "interchange/script_statistics.h"

namespace penlore::cli {

int runStats(const Args& args) {
  auto parsed = parseFileWithScriptId(args, "stats", "DOC");
  if (!parsed) return 1;
  const std::string& scriptId = parsed->scriptId;
  auto content = readInputFile(parsed->path);
  if (!content) return 1;
  editor::EntityLists entities = editor::calculateEntities(*content, scriptId);
  interchange::StatisticsInputs inputs;
  for (const auto& scene : entities.scenes) inputs.scenes.push_back({scene.title});
  for (const auto& c : entities.characters) inputs.characters.push_back({c.id, c.name, c.color});
  for (const auto& l : entities.locations) inputs.locations.push_back({l.id, l.name, l.color});
  auto stats = interchange::computeStatistics(std::optional<std::string_view>(*content), inputs);
  return writeStandardOutput(interchange::statisticsToJson(stats) + "\n");
}

}  // namespace penlore::cli
