#pragma once
// penlore-cli's commands: one table maps each name to its usage, summary and handler; --help is
// generated from it. Each command lives in its own <name>_command.cpp.

#include <string>
#include <vector>

namespace penlore::interchange {
enum class ScriptFormat;
}

namespace penlore::cli {

using Args = std::vector<std::string>;  // the arguments after the command name

struct Command {
  const char* name;
  const char* usage;    // e.g. "reformat < DOC.json"
  const char* summary;  // one line
  const char* details;  // further help lines, or nullptr
  int (*run)(const Args& args);
};

const std::vector<Command>& commands();

// Handlers, one per command file.
int runReformat(const Args& args);
int runDbInfo(const Args& args);
int runEdit(const Args& args);
int runConvert(const Args& args);
int runExportFountain(const Args& args);
int runExportFdx(const Args& args);
int runExportPdf(const Args& args);
int runImportFdx(const Args& args);
int runStats(const Args& args);
int runImportFountain(const Args& args);
int runEntities(const Args& args);
int runPageStarts(const Args& args);
int runAccount(const Args& args);
int runSync(const Args& args);
int runAntiSpamSolve(const Args& args);
// Shared by the export commands (in convert_command.cpp): DOC [OUT] [--title-page FILE.json].
int runExportCommand(Args args, interchange::ScriptFormat format, bool toFile);

}  // namespace penlore::cli
