#pragma once
// The signed-in account and its session as the backend's authentication service hands them
// out, and their stored form in the per-machine key/value storage. Tokens are secrets: nothing
// here logs them.

#include <optional>
#include <string>

#include "common/json.h"
#include "common/scheduler.h"

namespace penlore::sync {

struct AuthUser {
  std::string id;
  std::string email;
  std::string createdAt;     // ISO 8601, as the server wrote it
  std::string updatedAt;     // ISO 8601, may be empty
  std::string name;          // metadata `name`, empty when absent
  std::string avatarUrl;     // metadata `avatar_url`, empty when absent
  std::string metadataJson;  // the whole user metadata object as JSON text ("{}" when none)
};

struct AuthSession {
  std::string accessToken;
  std::string refreshToken;
  common::Millis expiresAt = 0;  // when the access token stops being accepted
  AuthUser user;
};

// A user object of the authentication service; nothing without an `id`.
std::optional<AuthUser> parseAuthUser(const common::Json& user);
common::Json authUserToJson(const AuthUser& user);

// A session answer (`access_token`, `refresh_token`, `expires_at` in seconds or `expires_in`,
// `user`); nothing when a token or the user is missing. `now` dates `expires_in`.
std::optional<AuthSession> parseAuthSession(const common::Json& answer, common::Millis now);
common::Json authSessionToJson(const AuthSession& session);

// The `exp` claim of a JSON Web Token, in milliseconds; nothing when it cannot be read.
std::optional<common::Millis> tokenExpiry(const std::string& jwt);

}  // namespace penlore::sync
