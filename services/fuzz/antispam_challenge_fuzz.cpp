// Anti-spam challenges come from an outside service: any text must be read without failing, and
// a challenge that is accepted must solve to exactly L bytes and travel on, inside the solution
// report and the token, as JSON that reads back to the challenge as received.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "services/antispam_challenge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace penlore::services;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto challenge = parseSundialChallenge(input);
  if (!challenge) return 0;
  if (challenge->modulus.empty() || challenge->nonce.size() > input.size()) std::abort();
  if (!challenge->algo.empty() && challenge->algo != kSundialAlgorithm) std::abort();

  // The squaring count is the service's to choose; a short run is enough to check the shape.
  SundialChallenge bounded = *challenge;
  if (bounded.squarings > 64) bounded.squarings = 64;
  if (bounded.modulus.size() > 1024) return 0;
  auto solution = solveSundial(bounded);
  if (!solution) std::abort();
  auto bytes = base64Decode(*solution);
  if (!bytes || bytes->size() != bounded.modulus.size()) std::abort();

  const auto report = nlohmann::json::parse(sundialSolutionJson(bounded, *solution), nullptr, false);
  if (!report.is_object() || report["solutions"] != nlohmann::json::array({*solution})) std::abort();
  if (report["challenge"] != nlohmann::json::parse(challenge->raw, nullptr, false)) std::abort();
  auto token = base64Decode(antiSpamToken(bounded, *solution));
  if (!token || *token != sundialSolutionJson(bounded, *solution)) std::abort();
  return 0;
}
