#pragma once
// penlore-cli's commands: one table maps each name to its usage, summary and handler; --help is
// generated from it. Each command lives in its own <name>_command.cpp.

#include <string>
#include <vector>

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

}  // namespace penlore::cli
