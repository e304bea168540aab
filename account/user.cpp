/*
 * Builds user records, either from a signed-in account or for the anonymous user, and turns them
 * into cached text and back. Writing goes through userToJson() and formatIsoTime(); reading goes
 * through parseIsoTime() and is lenient: only a missing id rejects a record, while other
 * unreadable fields get defaults. Times are held as milliseconds since 1970 and become ISO text
 * only at the edges.
 */
#include "account/user.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

#include "sync/auth_session.h"

namespace penlore::account {

namespace {

// A value of another type reads like a missing one, so {"id":7} gives an empty id and the record
// is refused.
std::string stringField(const common::Json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A date field written as ISO text (or, leniently, as milliseconds).
std::optional<common::Millis> dateField(const common::Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  if (it->is_string()) return parseIsoTime(it->get<std::string>());
  if (it->is_number_integer()) return it->get<common::Millis>();
  return std::nullopt;
}

}  // namespace

User userFromAccount(const sync::AuthUser& account, common::Millis now) {
  User user;
  user.id = account.id;
  user.email = account.email;
  if (!account.name.empty()) {
    user.name = account.name;
  } else if (auto at = account.email.find('@'); at != std::string::npos && at > 0) {
    user.name = account.email.substr(0, at);
  } else if (at == std::string::npos && !account.email.empty()) {
    // An address without an at sign is used whole; one that starts with it falls through to
    // "User".
    user.name = account.email;
  } else {
    user.name = "User";
  }
  if (!account.avatarUrl.empty()) user.avatarUrl = account.avatarUrl;
  user.createdAt = parseIsoTime(account.createdAt).value_or(now);
  user.updatedAt = now;
  return user;
}

User guestUser(const std::string& id, common::Millis now) {
  return User{id, "", kGuestName, std::nullopt, now, now};
}

common::Json userToJson(const User& user) {
  common::Json out = {{"id", user.id},
                      {"email", user.email},
                      {"name", user.name},
                      {"createdAt", formatIsoTime(user.createdAt)},
                      {"updatedAt", formatIsoTime(user.updatedAt)}};
  if (user.avatarUrl) out["avatarUrl"] = *user.avatarUrl;
  return out;
}

std::string userToText(const User& user) { return common::dumpJson(userToJson(user)); }

std::optional<User> userFromText(std::string_view text) {
  auto parsed = common::parseJson(text, 16);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  const common::Json& object = parsed.value();
  User user;
  user.id = stringField(object, "id");
  if (user.id.empty()) return std::nullopt;
  user.email = stringField(object, "email");
  user.name = stringField(object, "name");
  if (auto avatar = object.find("avatarUrl"); avatar != object.end() && avatar->is_string()) {
    user.avatarUrl = avatar->get<std::string>();
  }
  user.createdAt = dateField(object, "createdAt").value_or(0);
  // Without a readable update time the creation time is used, which is itself 0 when unreadable.
  user.updatedAt = dateField(object, "updatedAt").value_or(user.createdAt);
  return user;
}

std::string formatIsoTime(common::Millis time) {
  // Years 1 to 9999, the range ISO text can say.
  constexpr common::Millis kEarliest = -62'135'596'800'000, kLatest = 253'402'300'799'999;
  time = std::clamp(time, kEarliest, kLatest);
  // Division truncates toward zero, so times before 1970 are shifted to round down. For -1 the
  // second is (-1 - 999) / 1000 = -1 and the milliseconds below come to 999, giving 23:59:59.999
  // on the last day of 1969.
  GDateTime* date = g_date_time_new_from_unix_utc(time >= 0 ? time / 1000 : (time - 999) / 1000);
  if (!date) return "1970-01-01T00:00:00.000Z";
  char* base = g_date_time_format(date, "%Y-%m-%dT%H:%M:%S");
  g_date_time_unref(date);
  const int ms = static_cast<int>(((time % 1000) + 1000) % 1000);
  char suffix[8];
  std::snprintf(suffix, sizeof suffix, ".%03dZ", ms);
  std::string out = std::string(base ? base : "1970-01-01T00:00:00") + suffix;
  g_free(base);
  return out;
}

std::optional<common::Millis> parseIsoTime(std::string_view text) {
  if (text.empty() || text.size() > 64) return std::nullopt;
  // A string_view need not end in a zero byte, which GLib's parser relies on.
  std::string owned(text);
  // GLib wants a time zone; a bare date-time is read as UTC.
  GTimeZone* utc = g_time_zone_new_utc();
  GDateTime* date = g_date_time_new_from_iso8601(owned.c_str(), utc);
  g_time_zone_unref(utc);
  if (!date) return std::nullopt;
  // The seconds are rounded down and the fraction is added, which also holds before 1970:
  // 23:59:59.999 on its eve gives -1000 + 999 = -1. Digits finer than a millisecond are cut off.
  const common::Millis ms = g_date_time_to_unix(date) * 1000 +
                            g_date_time_get_microsecond(date) / 1000;
  g_date_time_unref(date);
  return ms;
}

}  // namespace penlore::account
