#include "cli/commands.h"
#include "cli/io.h"
#include "editor/entity_calculator.h"
#include "interchange/script_statistics.h"

namespace penlore::cli {

int runStats(const Args& args) {
  std::string scriptId = "script";
  std::string path;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--script-id") {
      if (i + 1 >= args.size()) return fail("--script-id needs an ID");
      scriptId = args[++i];
    } else if (path.empty()) {
      path = args[i];
    } else {
      return fail("stats takes one DOC (see --help)");
    }
  }
  if (path.empty()) return fail("stats needs a DOC (see --help)");
  auto content = readInputFile(path);
  if (!content) return 1;
  editor::EntityLists entities = editor::calculateEntities(*content, scriptId);
  interchange::StatisticsInputs inputs;
  for (const auto& scene : entities.scenes) inputs.scenes.push_back({scene.title});
  for (const auto& c : entities.characters) inputs.characters.push_back({c.id, c.name, c.color});
  for (const auto& l : entities.locations) inputs.locations.push_back({l.id, l.name, l.color});
  auto stats = interchange::computeStatistics(std::optional<std::string_view>(*content), inputs);
  writeStandardOutput(interchange::statisticsToJson(stats) + "\n");
  return 0;
}

}  // namespace penlore::cli
