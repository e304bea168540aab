#pragma once
// What the development backend keeps per data directory (devserver.json, mode 0600): the
// secret that signs access tokens and the publishable key clients send. Both are generated
// on first start from the system's random source, so nothing is built in; reusing a data
// directory keeps them, and with them the sessions of earlier runs. The rest comes from the
// environment on each start.

#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"

namespace penlore::backend {

struct ServerSettings {
  std::string jwtSecret;
  std::string publishableKey;  // "sb_publishable_" and 31 random characters
  int tokenTtlSeconds = 3600;  // PENLORE_DEVSERVER_TOKEN_TTL
  double failRate = 0.0;       // PENLORE_DEVSERVER_FAIL_RATE: share of /rest requests answered 500
  int delayMs = 0;             // PENLORE_DEVSERVER_DELAY_MS: every answer waits this long
  std::optional<unsigned long long> seed;  // PENLORE_DEVSERVER_SEED: repeatable injected failures
  std::size_t maxBodyBytes = 10 * 1024 * 1024;
  // PENLORE_DEVSERVER_ANTISPAM_SQUARINGS: the work each feedback anti-spam challenge asks for.
  std::uint64_t antiSpamSquarings = 200000;
};

// Random bytes from the kernel; fails only when the kernel has none to give.
common::Result<std::string> randomBytes(std::size_t count);
// `count` random characters from [A-Za-z0-9].
common::Result<std::string> randomAlphanumeric(std::size_t count);

common::Result<ServerSettings> loadOrCreateSettings(const std::filesystem::path& dataDirectory);

// Reads the PENLORE_DEVSERVER_* variables into settings; a malformed value is an error.
common::Status applyEnvironment(ServerSettings& settings);

}  // namespace penlore::backend
