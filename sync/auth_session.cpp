/*
 * Translates between the authentication service's JSON and the account types, in both directions.
 * parseAuthSession builds on parseAuthUser and settles on one absolute expiry in milliseconds,
 * asking tokenExpiry when the answer gives none. The writers use the parsers' field names, so a
 * stored session is read back by the same code as a server answer. No state is kept here; the
 * caller passes in the time.
 */
#include "sync/auth_session.h"

#include <glib.h>
#include <nlohmann/json.hpp>

namespace penlore::sync {

using common::Json;

namespace {

// Milliseconds from a count of seconds, kept within range whatever the server sent.
common::Millis secondsToMillis(double seconds) {
  // Just below 2^53, so a double holds the limit exactly.
  constexpr double limit = 9.0e15;
  double ms = seconds * 1000;
  if (!(ms > -limit)) return 0;  // also NaN
  if (ms > limit) return static_cast<common::Millis>(limit);
  return static_cast<common::Millis>(ms);
}

// A field of the wrong type reads like a missing one, so callers need only test for an empty
// string.
std::string stringField(const Json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<AuthUser> parseAuthUser(const Json& user) {
  if (!user.is_object()) return std::nullopt;
  AuthUser out;
  out.id = stringField(user, "id");
  if (out.id.empty()) return std::nullopt;
  out.email = stringField(user, "email");
  out.createdAt = stringField(user, "created_at");
  out.updatedAt = stringField(user, "updated_at");
  auto metadata = user.find("user_metadata");
  if (metadata != user.end() && metadata->is_object()) {
    out.name = stringField(*metadata, "name");
    out.avatarUrl = stringField(*metadata, "avatar_url");
    out.metadataJson = common::dumpJson(*metadata);
  } else {
    out.metadataJson = "{}";
  }
  return out;
}

Json authUserToJson(const AuthUser& user) {
  Json metadata = Json::object();
  // Metadata is written from metadataJson alone: a name or avatarUrl changed without it would not
  // reach storage.
  if (auto parsed = common::parseJson(user.metadataJson); parsed.ok() && parsed->is_object()) {
    metadata = parsed.value();
  }
  Json out = {{"id", user.id}, {"email", user.email}, {"created_at", user.createdAt},
              {"user_metadata", metadata}};
  if (!user.updatedAt.empty()) out["updated_at"] = user.updatedAt;
  return out;
}

std::optional<AuthSession> parseAuthSession(const Json& answer, common::Millis now) {
  if (!answer.is_object()) return std::nullopt;
  AuthSession session;
  session.accessToken = stringField(answer, "access_token");
  session.refreshToken = stringField(answer, "refresh_token");
  if (session.accessToken.empty() || session.refreshToken.empty()) return std::nullopt;
  auto user = answer.find("user");
  if (user == answer.end()) return std::nullopt;
  auto parsedUser = parseAuthUser(*user);
  if (!parsedUser) return std::nullopt;
  session.user = std::move(*parsedUser);
  auto expiresAt = answer.find("expires_at");
  auto expiresIn = answer.find("expires_in");
  // An absolute expires_at wins over expires_in. With now at 1000000, an expires_in of 3600 gives
  // 4600000.
  if (expiresAt != answer.end() && expiresAt->is_number()) {
    session.expiresAt = secondsToMillis(expiresAt->get<double>());
  } else if (expiresIn != answer.end() && expiresIn->is_number()) {
    session.expiresAt = now + secondsToMillis(expiresIn->get<double>());
  } else {
    // Last resort: the token's own claim, then one hour from now.
    session.expiresAt = tokenExpiry(session.accessToken).value_or(now + 3600 * 1000);
  }
  return session;
}

Json authSessionToJson(const AuthSession& session) {
  // The expiry goes back to seconds, with milliseconds as the fraction, because parseAuthSession
  // multiplies expires_at by 1000.
  return {{"access_token", session.accessToken},
          {"refresh_token", session.refreshToken},
          {"expires_at", static_cast<double>(session.expiresAt) / 1000.0},
          {"user", authUserToJson(session.user)}};
}

std::optional<common::Millis> tokenExpiry(const std::string& jwt) {
  auto first = jwt.find('.');
  if (first == std::string::npos) return std::nullopt;
  auto second = jwt.find('.', first + 1);
  if (second == std::string::npos) return std::nullopt;
  // In "aa.bbb.c" the dots are at 2 and 6, so 3 characters are taken from position 3.
  std::string payload = jwt.substr(first + 1, second - first - 1);
  // JWT segments are URL-safe base64 without padding, while GLib decodes the standard alphabet. A
  // payload of 10 characters gets two '='.
  for (char& c : payload) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (payload.size() % 4) payload.push_back('=');
  gsize size = 0;
  guchar* bytes = g_base64_decode(payload.c_str(), &size);
  if (!bytes) return std::nullopt;
  // The view points into GLib's buffer, so parsing has to finish before g_free.
  auto claims = common::parseJson(std::string_view(reinterpret_cast<const char*>(bytes), size));
  g_free(bytes);
  if (!claims.ok() || !claims->is_object()) return std::nullopt;
  auto exp = claims->find("exp");
  if (exp == claims->end() || !exp->is_number()) return std::nullopt;
  return secondsToMillis(exp->get<double>());
}

}  // namespace penlore::sync
