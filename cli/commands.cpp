#include "cli/commands.h"

namespace penlore::cli {

const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {"reformat", "reformat < DOC.json",
       "Read a stored document on standard input and write its stored form on standard output.",
       nullptr, runReformat},
  };
  return table;
}

}  // namespace penlore::cli
