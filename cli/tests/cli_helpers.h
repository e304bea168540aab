#pragma once
// Runs penlore-cli as a child process for the command-line tests.

#include <string>
#include <vector>

namespace penlore::cli::testing {

struct CliResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs penlore-cli with the arguments, feeding `input` on standard input. Extra environment
// entries ("NAME=value") are added to the child's environment.
CliResult runCli(const std::vector<std::string>& args, const std::string& input = {},
                 const std::vector<std::string>& environment = {});

}  // namespace penlore::cli::testing
