#pragma once
// The anti-spam service's proof of work ("sundial"): a challenge names a modulus N, a nonce and
// a number of squarings. The seed is the first L bytes (L: the modulus's length in bytes) of the
// SHA-256 digests of "nonce:0", "nonce:1", ...; x = (s mod N)^2 mod N is then squared
// `squarings` times and written back as L big-endian bytes. The challenge travels on inside the
// token exactly as the service wrote it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace penlore::services {

inline constexpr const char* kSundialAlgorithm = "sundial";
// Squarings between two chances for the caller to report progress or stop.
inline constexpr std::uint64_t kSquaringsPerSlice = 20000;

struct SundialChallenge {
  std::string raw;   // the service's JSON text, as received (surrounding white space cut)
  std::string algo;  // empty when the payload names none
  std::string nonce;
  std::string modulus;  // the modulus's bytes, most significant first
  std::uint64_t squarings = 0;
};

// Reads a challenge; fails when it is not JSON, lacks a field, or names an algorithm other than
// "sundial" (this client cannot solve those).
common::Result<SundialChallenge> parseSundialChallenge(std::string_view json);

// The first `length` bytes of SHA-256("<nonce>:0") SHA-256("<nonce>:1") ...
std::string sundialSeed(std::string_view nonce, std::size_t length);

// Called after every kSquaringsPerSlice squarings (and once at 0 and at the end) with the share
// done; answering false stops the work (the solve then fails with code "cancelled").
using SundialProgress = std::function<bool(double done)>;

// The solution: x after the squarings, as L big-endian bytes in Base64 (standard alphabet, padded).
common::Result<std::string> solveSundial(const SundialChallenge& challenge,
                                         const SundialProgress& progress = {});

// JSON text of {"challenge": <challenge as received>, "solutions": [solution]}: the body of the
// solution report.
std::string sundialSolutionJson(const SundialChallenge& challenge, std::string_view solution);
// The token sent with the form: Base64 of sundialSolutionJson.
std::string antiSpamToken(const SundialChallenge& challenge, std::string_view solution);

std::string base64Encode(std::string_view bytes);
common::Result<std::string> base64Decode(std::string_view text);

}  // namespace penlore::services
