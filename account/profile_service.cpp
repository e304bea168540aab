/*
 * Checks account forms and changes the signed-in user's name, avatar, password or e-mail address.
 * Each change first passes requireSignedIn(), then goes through updateAccount(), which sends it to
 * the backend under a time limit and sorts failures into server answers and lost connections.
 * After a profile or e-mail change, refreshCurrentUser() rebuilds the user in the user store and
 * the cache. Callbacks check the alive token before they use the service. The user store holds a
 * pointer to this service from construction to destruction, so it must outlive it.
 */
#include "account/profile_service.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "account/auth_service.h"
#include "account/user_store.h"
#include "common/log.h"
#include "common/utf8.h"
#include "sync/backend_client.h"
#include "sync/connection_health.h"

namespace penlore::account {

namespace {

// White space as regular expressions count it (\s), including the Unicode spaces.
bool isSpace(char32_t c) {
  // The ranges are inclusive: U+200A counts as a space, while U+200B, just past it, does not.
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool hasSpace(const std::string& text) {
  // Looking at single UTF-16 units is enough: every space in the list fits in one unit, and no
  // surrogate half falls in its ranges.
  for (char16_t unit : common::utf8ToUtf16(text)) {
    if (isSpace(unit)) return true;
  }
  return false;
}

// A failure the server answered (an HTTP status), as opposed to one where no answer came.
bool isServerAnswer(const common::Error& error) {
  // The empty check is needed because all_of is true for an empty range. A code of "422" counts as
  // a server answer; "timeout" or no code at all does not.
  return !error.code.empty() &&
         std::all_of(error.code.begin(), error.code.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

std::string profileErrorText(const std::string& error) {
  using namespace PROFILE_ERRORS;
  static const std::pair<const char*, const char*> texts[] = {
      {NETWORK_ERROR, "Network error. Please check your connection."},
      {INVALID_PASSWORD, "Current password is incorrect."},
      {WEAK_PASSWORD, "Password must be at least 8 characters."},
      {PASSWORD_MISMATCH, "New passwords do not match."},
      {EMAIL_IN_USE, "Email already in use."},
      {INVALID_EMAIL, "Invalid email address."},
      {UPDATE_FAILED, "Failed to update profile. Please try again."},
      {NOT_AUTHENTICATED, "You must be logged in to update your profile."},
  };
  // Comparing a std::string with each code compares the characters, not the pointers.
  for (const auto& [code, text] : texts) {
    if (error == code) return text;
  }
  // Text that is no known code passes through unchanged, which lets a server's own message from
  // updateAccount() reach the user.
  return error;
}

common::Status checkSignUpForm(const std::string& password, const std::string& confirmation) {
  if (password != confirmation) return common::Status::failure("Passwords do not match");
  // Length is counted in UTF-16 units, so a character outside the basic plane, such as most emoji,
  // counts as two. The mismatch is reported first when both checks fail.
  if (common::utf16Length(password) < kMinimumSignUpPasswordLength) {
    return common::Status::failure("Password must be at least 6 characters");
  }
  return common::Status::success();
}

// One character that is not white space is enough. An empty name or one made only of spaces fails;
// the name itself is not trimmed.
common::Status checkNameForm(const std::string& name) {
  for (char16_t unit : common::utf8ToUtf16(name)) {
    if (!isSpace(unit)) return common::Status::success();
  }
  return common::Status::failure(PROFILE_ERRORS::UPDATE_FAILED);
}

common::Status checkPasswordForm(const std::string& newPassword, const std::string& confirmation) {
  // Tested before the comparison, so one empty field gives the general failure and not a mismatch.
  // Strength is left to changePassword().
  if (newPassword.empty() || confirmation.empty()) return common::Status::failure(PROFILE_ERRORS::UPDATE_FAILED);
  if (newPassword != confirmation) return common::Status::failure(PROFILE_ERRORS::PASSWORD_MISMATCH);
  return common::Status::success();
}

// Only emptiness is caught here; the shape of the address is checked in changeEmail().
common::Status checkEmailForm(const std::string& newEmail) {
  if (newEmail.empty()) return common::Status::failure(PROFILE_ERRORS::UPDATE_FAILED);
  return common::Status::success();
}

common::Status checkResetPasswordForm(const std::string& password, const std::string& confirmation) {
  // Strength comes first, so a password that is both short and different from its confirmation is
  // reported as too short.
  if (!ProfileService::validatePasswordStrength(password).ok()) return common::Status::failure(kResetPasswordTooShort);
  if (password != confirmation) return common::Status::failure(kResetPasswordsDiffer);
  return common::Status::success();
}

bool isValidEmailAddress(const std::string& address) {
  const auto at = address.find('@');
  // Exactly one "@" is allowed, and not in first place.
  if (at == std::string::npos || at == 0 || address.find('@', at + 1) != std::string::npos) {
    return false;
  }
  if (hasSpace(address)) return false;
  const std::string domain = address.substr(at + 1);
  // Some full stop with at least one character on each side.
  for (std::size_t i = 1; i + 1 < domain.size(); ++i) {
    if (domain[i] == '.') return true;
  }
  return false;
}

ProfileService::ProfileService(AuthService& auth, UserStore& users) : auth_(auth), users_(users) {
  users_.setProfileService(this);
}

ProfileService::~ProfileService() {
  *alive_ = false;
  users_.setProfileService(nullptr);
}

common::Status ProfileService::validatePasswordStrength(const std::string& password) {
  // Counted in UTF-16 units, like the sign-up check, but against this service's own minimum.
  if (common::utf16Length(password) < kMinimumPasswordLength) {
    return common::Status::failure(PROFILE_ERRORS::WEAK_PASSWORD);
  }
  return common::Status::success();
}

// On false, `done` has already been given the error, so the caller must return without calling it
// again. On true, a current user exists, and callers rely on that when they read its id or e-mail
// without a check.
bool ProfileService::requireSignedIn(common::Completion<void>& done) {
  const auto& user = users_.currentUser();
  if (user && !auth_.isAnonymousUser(user->id) && users_.isAuthenticated()) return true;
  done(common::Status::failure(PROFILE_ERRORS::NOT_AUTHENTICATED));
  return false;
}

void ProfileService::refreshCurrentUser(const std::optional<std::string>& requestedName,
                                        const std::optional<std::string>& email,
                                        std::function<void()> then) {
  std::weak_ptr<bool> alive = alive_;
  auth_.health().withTimeout<std::optional<sync::AuthUser>>(
      [this](common::Completion<std::optional<sync::AuthUser>> answer) {
        auth_.client()->getUser(std::move(answer));
      },
      kProfileCallTimeoutMs, "get-current-user",
      [this, alive, requestedName, email,
       then = std::move(then)](common::Result<std::optional<sync::AuthUser>> answer) {
        if (alive.expired()) return;
        // An answer without an account, or a store without a user, changes nothing and is not
        // logged; `then` still runs.
        if (answer.ok() && answer.value() && users_.currentUser()) {
          const sync::AuthUser& account = *answer.value();
          const User& old = *users_.currentUser();
          const common::Millis now = auth_.scheduler().now();
          User user;
          user.id = account.id;
          // A requested address wins over the account's, so after changeEmail() the store shows
          // the new one even if the account still reports the old.
          user.email = email ? *email : (!account.email.empty() ? account.email : old.email);
          // For the name the account comes first: if it reports "Ann" while "Anna" was requested,
          // "Ann" is kept. The requested name fills in only when the account has none, and the old
          // name comes last.
          user.name = !account.name.empty() ? account.name
                      : requestedName       ? *requestedName
                                            : old.name;
          user.avatarUrl = !account.avatarUrl.empty() ? std::optional<std::string>(account.avatarUrl)
                                                      : old.avatarUrl;
          // A creation time that cannot be parsed leaves the old one in place.
          user.createdAt = parseIsoTime(account.createdAt).value_or(old.createdAt);
          user.updatedAt = now;
          // `old` refers to the store's own user, so everything needed from it must be read before
          // this call replaces it.
          users_.setCurrentUser(user);
          auth_.cacheUser(user);
        } else if (!answer.ok()) {
          common::logWarning("[ProfileService] Could not fetch the current user: " +
                             answer.errorMessage());
        }
        // A failed fetch also gets here: the change itself was already accepted, so it is still
        // reported as done.
        then();
      });
}

void ProfileService::updateUserProfile(const ProfileUpdate& data, common::Completion<void> done) {
  if (!requireSignedIn(done)) return;
  std::string described;
  if (data.name) described += " name=" + *data.name;
  if (data.avatar_url) described += " avatar_url=" + *data.avatar_url;
  common::logInfo("[ProfileService] updateUserProfile:" + described);
  // Copied now, so the table row written later belongs to the user who asked, even if the current
  // user changes meanwhile.
  const std::string userId = users_.currentUser()->id;
  sync::UserAttributes attributes;
  attributes.name = data.name;
  attributes.avatarUrl = data.avatar_url;
  updateAccount(attributes, "update-profile", "updating profile", done, [this, data, userId](common::Completion<void> done) {
    // Only the fields that were given become columns; one left out is absent from the request, not
    // sent as null.
    common::Json columns = {{"updated_at", formatIsoTime(auth_.scheduler().now())}};
    if (data.name) columns["name"] = *data.name;
    if (data.avatar_url) columns["avatar_url"] = *data.avatar_url;
    std::weak_ptr<bool> alive = alive_;
    auth_.health().withTimeout<void>(
        [this, userId, columns](common::Completion<void> answer) {
          auth_.client()->updateProfile(userId, columns, std::move(answer));
        },
        kProfileCallTimeoutMs, "update-profile",
        [this, alive, data, done](common::Status row) {
          if (alive.expired()) {
            // The account was already changed before the row was written, so the caller hears
            // success.
            done(common::Status::success());
            return;
          }
          // A failed row write is only logged, since the account itself already carries the new
          // values.
          if (!row.ok()) common::logError("[Auth] Error updating profile table: " + row.errorMessage());
          refreshCurrentUser(data.name, std::nullopt, [done] {
            common::logInfo("[ProfileService] Profile updated successfully");
            done(common::Status::success());
          });
        });
  });
}

void ProfileService::changePassword(const std::string& newPassword,
                                    const std::string& confirmation,
                                    common::Completion<void> done) {
  if (!requireSignedIn(done)) return;
  common::logInfo("[ProfileService] changePassword for user: " + users_.currentUser()->id);
  // Strength is checked before the match, so a weak password is reported even if the confirmation
  // differs too.
  if (auto strength = validatePasswordStrength(newPassword); !strength.ok()) {
    done(strength);
    return;
  }
  if (newPassword != confirmation) {
    done(common::Status::failure(PROFILE_ERRORS::PASSWORD_MISMATCH));
    return;
  }
  sync::UserAttributes attributes;
  attributes.password = newPassword;
  // Nothing is refreshed afterwards, because the user record rebuilt by refreshCurrentUser() holds
  // no password.
  updateAccount(attributes, "change-password", "changing password", done, [](common::Completion<void> done) {
    common::logInfo("[ProfileService] Password changed successfully");
    done(common::Status::success());
  });
}

void ProfileService::changeEmail(const std::string& newEmail, common::Completion<void> done) {
  if (!requireSignedIn(done)) return;
  common::logInfo("[ProfileService] changeEmail from: " + users_.currentUser()->email +
                  " to: " + newEmail);
  if (!isValidEmailAddress(newEmail)) {
    done(common::Status::failure(PROFILE_ERRORS::INVALID_EMAIL));
    return;
  }
  sync::UserAttributes attributes;
  attributes.email = newEmail;
  updateAccount(attributes, "change-email", "changing email", done, [this, newEmail](common::Completion<void> done) {
    // The new address is passed on so that it takes precedence over the one the account reports.
    refreshCurrentUser(std::nullopt, newEmail, [newEmail, done] {
      common::logInfo("[ProfileService] Email changed successfully to: " + newEmail);
      done(common::Status::success());
    });
  });
}

// `then` runs only after the backend accepted the change and while the service is alive; it takes
// over the duty to call `done`. `what` is kept as a bare pointer until the answer comes, so it
// must point to lasting text, such as the literals passed here.
void ProfileService::updateAccount(const sync::UserAttributes& attributes, const char* label, const char* what,
                                   common::Completion<void> done, std::function<void(common::Completion<void>)> then) {
  if (!auth_.client()) {
    done(common::Status::failure(sync::kNotConfiguredError));
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  auth_.health().withTimeout<sync::AuthUser>(
      [this, attributes](common::Completion<sync::AuthUser> answer) {
        auth_.client()->updateUser(attributes, std::move(answer));
      },
      kProfileCallTimeoutMs, label,
      [this, alive, what, done, then = std::move(then)](common::Result<sync::AuthUser> updated) {
        if (!updated.ok()) {
          // A server answer is a refusal, so its text goes to the caller. Without an answer the
          // connection is suspect: the detail is logged, a health check is started and the caller
          // gets the general failure.
          if (isServerAnswer(updated.error())) {
            const std::string& text = updated.errorMessage();
            done(common::Status::failure(text.empty() ? PROFILE_ERRORS::UPDATE_FAILED : text));
          } else {
            common::logError(std::string("[ProfileService] Error ") + what + ": " + updated.errorMessage());
            // auth_ is reached through `this`, hence the alive check; `done` is called either way.
            if (!alive.expired()) auth_.health().checkNow();
            done(common::Status::failure(PROFILE_ERRORS::UPDATE_FAILED));
          }
          return;
        }
        // The account changed; with the service gone there is nothing left to update here.
        if (alive.expired()) return done(common::Status::success());
        then(done);
      });
}

}  // namespace penlore::account
