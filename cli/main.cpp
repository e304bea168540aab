// penlore-cli: the core's conversions and editing, headless, for scripting and for tests.
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/io.h"

namespace {

int run(int argc, char** argv) {
  using namespace penlore::cli;
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
      !std::strcmp(argv[1], "help")) {
    const int status = writeStandardOutput(helpText());
    return status ? status : argc < 2 ? 2 : 0;
  }
  if (!std::strcmp(argv[1], "--version")) return writeStandardOutput(std::string("penlore-cli ") + kVersion + "\n");
  if (!std::strcmp(argv[1], "--man")) return writeStandardOutput(manualPage());
  for (const auto& command : commands()) {
    if (std::strcmp(argv[1], command.name) != 0) continue;
    Args args(argv + 2, argv + argc);
    for (const auto& arg : args) {
      if (arg == "--help") return writeStandardOutput(commandHelpText(command.name));
    }
    return command.run(args);
  }
  return usageError(std::string("unknown command '") + argv[1] + "' (see penlore-cli --help)");
}

}  // namespace

int main(int argc, char** argv) {
  const int status = run(argc, argv);
  // Whatever reached standard output past the helpers is checked here, so that no failed write
  // ends in success (a failure already reported keeps its status).
  return status ? status : penlore::cli::closeStandardOutput();
}
