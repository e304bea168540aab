/*
 * Builds the server's settings from two independent sources: a secret and key kept in the data
 * directory, and tuning values from the environment. loadOrCreateSettings reuses the stored pair
 * or draws a new one through randomAlphanumeric, which filters the output of randomBytes.
 * applyEnvironment changes only fields whose variable is set and not empty. Neither calls the
 * other, so a caller that needs both has to combine the results.
 */
#include "backend/devserver/server_settings.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/key_value_store.h"

namespace penlore::backend {

common::Result<std::string> randomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
  // continues from filled until the string is full.
  while (filled < count) {
    ssize_t got = getrandom(bytes.data() + filled, count - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return common::Result<std::string>::failure(std::string("getrandom failed: ") +
                                                  std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return bytes;
}

common::Result<std::string> randomAlphanumeric(std::size_t count) {
  static constexpr char kChars[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  // Skipped bytes can leave a batch short, in which case another is drawn.
  while (out.size() < count) {
    auto bytes = randomBytes(count);
    if (!bytes) return bytes;
    for (unsigned char b : *bytes) {
      // Without the skip, 248 to 255 would map to A to H and make those eight letters likelier
      // than the rest.
      if (b >= 248) continue;  // 248 = 4 * 62: keep the choice uniform
      out += kChars[b % 62];
      if (out.size() == count) break;
    }
  }
  return out;
}

common::Result<ServerSettings> loadOrCreateSettings(const std::filesystem::path& dataDirectory) {
  using R = common::Result<ServerSettings>;
  common::KeyValueStore store(dataDirectory / "devserver.json");
  ServerSettings settings;
  auto secret = store.get("jwt_secret");
  auto key = store.get("publishable_key");
  // 46 is the 15 characters of the prefix plus 31 random ones. If either value is missing or has
  // the wrong length, both are replaced, and tokens signed with the old secret no longer verify.
  if (secret && secret->size() >= 32 && key && key->size() == 46) {
    settings.jwtSecret = *secret;
    settings.publishableKey = *key;
    return settings;
  }
  auto newSecret = randomAlphanumeric(48);
  auto newKey = randomAlphanumeric(31);
  // Both values exist before either is stored, so a failure of the random source leaves the store
  // as it was.
  if (!newSecret) return R(newSecret.error());
  if (!newKey) return R(newKey.error());
  settings.jwtSecret = *newSecret;
  settings.publishableKey = "sb_publishable_" + *newKey;
  if (auto status = store.set("jwt_secret", settings.jwtSecret); !status) return R(status.error());
  if (auto status = store.set("publishable_key", settings.publishableKey); !status)
    return R(status.error());
  return settings;
}

namespace {

// Accepts whatever strtod reads to the end of the text, so "1e3" is 1000 and "5s" is refused.
// errno is cleared first because strtod sets it only on a range error.
bool parseNumber(const char* text, double& out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(text, &end);
  return errno == 0 && end != nullptr && *end == '\0';
}

}  // namespace

// Stops at the first malformed variable; fields handled before it keep their new values.
common::Status applyEnvironment(ServerSettings& settings) {
  double value = 0;
  if (const char* ttl = std::getenv("PENLORE_DEVSERVER_TOKEN_TTL"); ttl && *ttl) {
    // The range is tested before the cast, so 1e12 is refused without being converted to int. 90.5
    // fails the last test because the cast gives 90.
    if (!parseNumber(ttl, value) || value < 0 || value > 31536000 || value != static_cast<int>(value))
      return common::Status::failure("PENLORE_DEVSERVER_TOKEN_TTL must be whole seconds (0..31536000)");
    settings.tokenTtlSeconds = static_cast<int>(value);
  }
  if (const char* rate = std::getenv("PENLORE_DEVSERVER_FAIL_RATE"); rate && *rate) {
    if (!parseNumber(rate, value) || value < 0 || value > 1)
      return common::Status::failure("PENLORE_DEVSERVER_FAIL_RATE must be a number from 0 to 1");
    settings.failRate = value;
  }
  if (const char* delay = std::getenv("PENLORE_DEVSERVER_DELAY_MS"); delay && *delay) {
    if (!parseNumber(delay, value) || value < 0 || value > 600000 || value != static_cast<int>(value))
      return common::Status::failure("PENLORE_DEVSERVER_DELAY_MS must be whole milliseconds (0..600000)");
    settings.delayMs = static_cast<int>(value);
  }
  if (const char* squarings = std::getenv("PENLORE_DEVSERVER_ANTISPAM_SQUARINGS"); squarings && *squarings) {
    // The limit exceeds 32 bits, hence the 64-bit cast; a double still holds every whole number up
    // to it exactly.
    if (!parseNumber(squarings, value) || value < 0 || value > 1e10 || value != static_cast<double>(static_cast<std::uint64_t>(value)))
      return common::Status::failure("PENLORE_DEVSERVER_ANTISPAM_SQUARINGS must be a whole number (0..10000000000)");
    settings.antiSpamSquarings = static_cast<std::uint64_t>(value);
  }
  if (const char* seed = std::getenv("PENLORE_DEVSERVER_SEED"); seed && *seed) {
    char* end = nullptr;
    errno = 0;
    // Parsed as an integer because a double would round large seeds: 9007199254740993 would become
    // 9007199254740992.
    unsigned long long parsed = std::strtoull(seed, &end, 10);
    if (errno != 0 || end == nullptr || *end != '\0')
      return common::Status::failure("PENLORE_DEVSERVER_SEED must be a whole number");
    settings.seed = parsed;
  }
  return common::Status::success();
}

}  // namespace penlore::backend
