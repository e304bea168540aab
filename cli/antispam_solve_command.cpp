#include "cli/commands.h"
#include "cli/io.h"
#include "services/antispam_challenge.h"

namespace penlore::cli {

int runAntiSpamSolve(const Args& args) {
  if (!args.empty())
    return fail("antispam-solve takes no arguments; the challenge comes on standard input");
  auto challenge = services::parseSundialChallenge(readStandardInput());
  if (!challenge) return fail(challenge.errorMessage());
  auto solution = services::solveSundial(*challenge);
  if (!solution) return fail(solution.errorMessage());
  return writeStandardOutput(services::antiSpamToken(*challenge, *solution) + "\n");
}

}  // namespace penlore::cli
