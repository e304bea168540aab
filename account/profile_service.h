#pragma once
// The profile service: the signed-in user's display name (account metadata and the `profiles`
// row), password and e-mail address. Each operation answers success or a failure whose message
// is one of the error codes below (the key of its text under settings.profile.errors) or the
// server's own text. Backend calls run under a 5000 ms limit; a failure of the call itself
// triggers a connection check and gives "updateFailed".

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/async.h"
#include "common/result.h"
#include "common/scheduler.h"

namespace penlore::sync {
struct UserAttributes;
}

namespace penlore::account {

class AuthService;
class UserStore;

namespace PROFILE_ERRORS {
inline constexpr const char* NETWORK_ERROR = "networkError";
inline constexpr const char* INVALID_PASSWORD = "invalidPassword";
inline constexpr const char* WEAK_PASSWORD = "weakPassword";
inline constexpr const char* PASSWORD_MISMATCH = "passwordMismatch";
inline constexpr const char* EMAIL_IN_USE = "emailInUse";
inline constexpr const char* INVALID_EMAIL = "invalidEmail";
inline constexpr const char* UPDATE_FAILED = "updateFailed";
inline constexpr const char* NOT_AUTHENTICATED = "notAuthenticated";
}  // namespace PROFILE_ERRORS

// The English text of an error code; any other text (a server message) is returned unchanged.
std::string profileErrorText(const std::string& error);

inline constexpr common::Millis kProfileCallTimeoutMs = 5000;
inline constexpr std::size_t kMinimumPasswordLength = 8;
// What the sign-up form asks for.
inline constexpr std::size_t kMinimumSignUpPasswordLength = 6;

struct ProfileUpdate {
  std::optional<std::string> name;
  std::optional<std::string> avatar_url;
};

// The sign-up form's own checks before anything is sent: "Passwords do not match", then
// "Password must be at least 6 characters". Success when neither applies.
common::Status checkSignUpForm(const std::string& password, const std::string& confirmation);

// Whether the address has the form x@y.z (no white space, no second at sign in any part).
bool isValidEmailAddress(const std::string& address);

// The profile dialogs' checks before anything is sent; each failure's message is an error code.
// Change Name: an empty or blank name gives UPDATE_FAILED (a name is stored as entered).
common::Status checkNameForm(const std::string& name);
// Change Password: either field empty gives UPDATE_FAILED, two different entries
// PASSWORD_MISMATCH (changePassword then checks the strength).
common::Status checkPasswordForm(const std::string& newPassword, const std::string& confirmation);
// Change Email: empty gives UPDATE_FAILED (changeEmail then checks the address).
common::Status checkEmailForm(const std::string& newEmail);

// The password-reset form of an e-mail link: "Password must be at least 8 characters long.",
// then "Passwords do not match.".
inline constexpr const char* kResetPasswordTooShort = "Password must be at least 8 characters long.";
inline constexpr const char* kResetPasswordsDiffer = "Passwords do not match.";
common::Status checkResetPasswordForm(const std::string& password, const std::string& confirmation);

class ProfileService {
 public:
  ProfileService(AuthService& auth, UserStore& users);
  ~ProfileService();
  ProfileService(const ProfileService&) = delete;
  ProfileService& operator=(const ProfileService&) = delete;

  // At least 8 characters (counted as the interface counts them); else WEAK_PASSWORD.
  static common::Status validatePasswordStrength(const std::string& password);

  void updateUserProfile(const ProfileUpdate& data, common::Completion<void> done);
  // The current password is not asked for.
  void changePassword(const std::string& newPassword, const std::string& confirmation,
                      common::Completion<void> done);
  void changeEmail(const std::string& newEmail, common::Completion<void> done);

 private:
  // The current user when it is signed in; else completes `done` with NOT_AUTHENTICATED.
  bool requireSignedIn(common::Completion<void>& done);
  // Sends an account update under the 5000 ms limit (without a client: "Supabase not
  // configured"). A refusal gives the server's text (else
  // updateFailed); a call that failed itself is logged as "[ProfileService] Error <what>:",
  // triggers a connection check and gives updateFailed. `then` finishes a success.
  void updateAccount(const sync::UserAttributes& attributes, const char* label, const char* what,
                     common::Completion<void> done, std::function<void(common::Completion<void>)> then);
  // Fetches the account and sets it as the current user (and cache), with `email` when given.
  void refreshCurrentUser(const std::optional<std::string>& requestedName,
                          const std::optional<std::string>& email, std::function<void()> then);

  AuthService& auth_;
  UserStore& users_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace penlore::account
