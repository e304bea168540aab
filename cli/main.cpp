// penlore-cli: the core's conversions and editing, headless, for scripting and for tests.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"

namespace {

void printHelp() {
  std::printf("Usage: penlore-cli COMMAND [ARGS...]\n\nCommands:\n");
  for (const auto& command : penlore::cli::commands()) {
    std::printf("  %-40s %s\n", command.usage, command.summary);
    if (command.details) std::printf("%s\n", command.details);
  }
  std::printf("\nOptions:\n  %-40s %s\n  %-40s %s\n", "--help", "Show this help.", "--version",
              "Show the version.");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
      !std::strcmp(argv[1], "help")) {
    printHelp();
    return argc < 2 ? 2 : 0;
  }
  if (!std::strcmp(argv[1], "--version")) {
    std::printf("penlore-cli 1.0.9\n");
    return 0;
  }
  for (const auto& command : penlore::cli::commands()) {
    if (std::strcmp(argv[1], command.name) != 0) continue;
    penlore::cli::Args args(argv + 2, argv + argc);
    for (const auto& arg : args) {
      if (arg == "--help") {
        std::printf("Usage: penlore-cli %s\n%s\n", command.usage, command.summary);
        if (command.details) std::printf("%s\n", command.details);
        return 0;
      }
    }
    return command.run(args);
  }
  std::fprintf(stderr, "penlore-cli: unknown command '%s' (see penlore-cli --help)\n", argv[1]);
  return 2;
}
