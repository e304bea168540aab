#pragma once
// The user the interface sees: a signed-in account, or this machine's anonymous user ("Guest"),
// and its cached form in the per-machine storage (JSON text with the dates as ISO 8601 text).

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/scheduler.h"

namespace penlore::sync {
struct AuthUser;
}

namespace penlore::account {

struct User {
  std::string id;     // the account id, or the anonymous id
  std::string email;  // empty for the anonymous user
  std::string name;
  std::optional<std::string> avatarUrl;
  common::Millis createdAt = 0;
  common::Millis updatedAt = 0;

  bool operator==(const User&) const = default;
};

inline constexpr const char* kGuestName = "Guest";

// The record of a signed-in account: name from the metadata `name`, else the part of the address
// before the at sign, else "User"; `createdAt` the account's creation time (now when unreadable);
// `updatedAt` now.
User userFromAccount(const sync::AuthUser& account, common::Millis now);

// The anonymous user record for `id`, made at `now`.
User guestUser(const std::string& id, common::Millis now);

// Cached form: {"id","email","name","avatarUrl"?,"createdAt","updatedAt"} with ISO 8601 dates.
common::Json userToJson(const User& user);
std::string userToText(const User& user);
// Nothing when the text is not JSON or not a user record (an object with a non-empty "id").
std::optional<User> userFromText(std::string_view text);

// ISO 8601 in UTC with milliseconds ("2023-11-14T22:13:20.000Z"), and its reverse (any offset,
// fractional seconds optional). Unreadable text gives nothing.
std::string formatIsoTime(common::Millis time);
std::optional<common::Millis> parseIsoTime(std::string_view text);

}  // namespace penlore::account
