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

// How the child's output is set up, for the tests of failed writes.
struct OutputSetup {
  std::string stdoutPath;          // opened for writing as the child's standard output ("" = a pipe)
  long long fileSizeLimit = -1;    // RLIMIT_FSIZE in bytes (writes beyond it fail with EFBIG), -1 = none
};
CliResult runCli(const std::vector<std::string>& args, const OutputSetup& output);

}  // namespace penlore::cli::testing
