#include "services/antispam_challenge.h"

#include <glib.h>
#include <gmp.h>
#include <nlohmann/json.hpp>

#include "common/json.h"

namespace penlore::services {

namespace {

using Result = common::Result<std::string>;

struct Mpz {
  mpz_t value;
  Mpz() { mpz_init(value); }
  ~Mpz() { mpz_clear(value); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
};

void importBytes(mpz_t out, std::string_view bytes) {
  mpz_import(out, bytes.size(), 1, 1, 1, 0, bytes.data());
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

common::Result<std::string> base64Decode(std::string_view text) {
  // GLib's decoder skips characters outside the alphabet; this one refuses them.
  if (text.size() % 4 != 0) return Result::failure("Invalid Base64 length");
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool alphabet = g_ascii_isalnum(c) || c == '+' || c == '/';
    bool padding = c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text.back() == '=');
    if (!alphabet && !padding) return Result::failure("Invalid Base64 text");
  }
  std::string copy(text);
  gsize length = 0;
  guchar* bytes = g_base64_decode(copy.c_str(), &length);
  std::string out(reinterpret_cast<const char*>(bytes), length);
  g_free(bytes);
  return out;
}

common::Result<SundialChallenge> parseSundialChallenge(std::string_view json) {
  using Failure = common::Result<SundialChallenge>;
  // A JSON text never holds a raw NUL, and the reader would stop at one, leaving what follows it
  // in the text that the token carries on.
  if (json.find('\0') != std::string_view::npos)
    return Failure::failure("The anti-spam challenge is not JSON: it holds a NUL byte");
  auto parsed = common::parseJson(json, 32);
  if (!parsed)
    return Failure::failure("The anti-spam challenge is not JSON: " + parsed.errorMessage());
  const auto& root = *parsed;
  auto payload = root.is_object() ? root.find("payload") : root.end();
  if (!root.is_object() || payload == root.end() || !payload->is_object())
    return Failure::failure("The anti-spam challenge has no payload");
  SundialChallenge challenge;
  std::size_t start = json.find_first_not_of(" \t\r\n");
  std::size_t end = json.find_last_not_of(" \t\r\n");
  challenge.raw = std::string(json.substr(start, end - start + 1));
  if (auto algo = payload->find("algo"); algo != payload->end() && !algo->is_null()) {
    if (!algo->is_string())
      return Failure::failure("The anti-spam challenge's algorithm is not a text");
    challenge.algo = algo->get<std::string>();
    if (challenge.algo != kSundialAlgorithm)
      return Failure::failure(
          "This client cannot solve anti-spam challenges of the kind \"" + challenge.algo + "\"",
          "unsupported-algorithm");
  }
  auto nonce = payload->find("nonce");
  auto modulus = payload->find("modulus");
  auto squarings = payload->find("squarings");
  if (nonce == payload->end() || !nonce->is_string())
    return Failure::failure("The anti-spam challenge has no nonce");
  if (modulus == payload->end() || !modulus->is_string())
    return Failure::failure("The anti-spam challenge has no modulus");
  if (squarings == payload->end() || !squarings->is_number_integer() ||
      squarings->get<long long>() < 0)
    return Failure::failure("The anti-spam challenge has no number of squarings");
  challenge.nonce = nonce->get<std::string>();
  challenge.squarings = squarings->get<std::uint64_t>();
  auto bytes = base64Decode(modulus->get<std::string>());
  if (!bytes) return Failure::failure("The anti-spam challenge's modulus is not Base64");
  challenge.modulus = std::move(bytes).value();
  std::size_t leading = challenge.modulus.find_first_not_of('\0');
  if (leading == std::string::npos)
    return Failure::failure("The anti-spam challenge's modulus is zero");
  return challenge;
}

std::string sundialSeed(std::string_view nonce, std::size_t length) {
  std::string seed;
  for (std::uint64_t t = 0; seed.size() < length; ++t) {
    std::string text = std::string(nonce) + ":" + std::to_string(t);
    guint8 digest[32];
    gsize size = sizeof digest;
    GChecksum* sha = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sha, reinterpret_cast<const guchar*>(text.data()),
                      static_cast<gssize>(text.size()));
    g_checksum_get_digest(sha, digest, &size);
    g_checksum_free(sha);
    seed.append(reinterpret_cast<const char*>(digest), size);
  }
  seed.resize(length);
  return seed;
}

common::Result<std::string> solveSundial(const SundialChallenge& challenge,
                                         const SundialProgress& progress) {
  const std::size_t length = challenge.modulus.size();
  Mpz n, x, exponent;
  importBytes(n.value, challenge.modulus);
  if (mpz_sgn(n.value) == 0) return Result::failure("The anti-spam challenge's modulus is zero");
  importBytes(x.value, sundialSeed(challenge.nonce, length));
  mpz_mod(x.value, x.value, n.value);
  mpz_mul(x.value, x.value, x.value);
  mpz_mod(x.value, x.value, n.value);

  auto report = [&](std::uint64_t done) {
    double share = challenge.squarings == 0
                       ? 1.0
                       : static_cast<double>(done) / static_cast<double>(challenge.squarings);
    return !progress || progress(share);
  };
  if (!report(0)) return Result::failure("The anti-spam challenge was given up", "cancelled");
  // A slice of k squarings is one modular power x^(2^k): GMP keeps x in Montgomery form across
  // the whole slice instead of dividing after every squaring.
  std::uint64_t done = 0;
  while (done < challenge.squarings) {
    std::uint64_t slice = std::min(kSquaringsPerSlice, challenge.squarings - done);
    mpz_set_ui(exponent.value, 0);
    mpz_setbit(exponent.value, slice);
    mpz_powm(x.value, x.value, exponent.value, n.value);
    done += slice;
    if (done < challenge.squarings && !report(done))
      return Result::failure("The anti-spam challenge was given up", "cancelled");
  }
  if (!report(challenge.squarings))
    return Result::failure("The anti-spam challenge was given up", "cancelled");

  std::string bytes(length, '\0');
  std::size_t written = 0;
  std::string digits((mpz_sizeinbase(x.value, 2) + 7) / 8 + 1, '\0');
  mpz_export(digits.data(), &written, 1, 1, 1, 0, x.value);
  digits.resize(written);
  bytes.replace(length - written, written, digits);
  return base64Encode(bytes);
}

std::string sundialSolutionJson(const SundialChallenge& challenge, std::string_view solution) {
  std::string out = "{\"challenge\":" + challenge.raw + ",\"solutions\":[";
  common::appendJsonString(out, solution);
  out += "]}";
  return out;
}

std::string antiSpamToken(const SundialChallenge& challenge, std::string_view solution) {
  return base64Encode(sundialSolutionJson(challenge, solution));
}

}  // namespace penlore::services
