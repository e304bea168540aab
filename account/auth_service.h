#pragma once
// The auth service: this machine's anonymous user, the cached signed-in user, the session start
// (validating the stored session within 2000 ms, with the offline and expired fallbacks), the
// auth-state subscription, password sign-in, registration and sign-out. It speaks to the backend
// only through sync::BackendClient; without a configured backend every user is anonymous.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "account/user.h"
#include "common/async.h"
#include "common/scheduler.h"

namespace penlore::common {
class KeyValueStore;
}
namespace penlore::sync {
class BackendClient;
class ConnectionHealth;
struct AuthResponse;
}  // namespace penlore::sync

namespace penlore::account {

inline constexpr const char* kAnonymousUserIdKey = "penlore_anonymous_user_id";
inline constexpr const char* kCachedUserKey = "penlore_auth_user";
inline constexpr common::Millis kSessionStartTimeoutMs = 2000;
inline constexpr const char* kLoginFailed = "Login failed";
inline constexpr const char* kRegistrationFailed = "Registration failed";

// Later changes of the signed-in state: the new user and whether it is signed in.
using AuthChangeCallback = std::function<void(const User& user, bool signedIn)>;

struct SessionStart {
  User user;
  bool signedIn = false;
};

struct AuthResult {
  User user;
  bool isNewUser = false;
};

class AuthService {
 public:
  // `client` may be null (no backend); `origin` is the application's own origin, which the
  // confirmation e-mail leads back to ("<origin>/auth/callback").
  AuthService(common::Scheduler& scheduler, common::KeyValueStore& storage,
              sync::BackendClient* client, sync::ConnectionHealth& health,
              std::string origin = "http://localhost");
  ~AuthService();
  AuthService(const AuthService&) = delete;
  AuthService& operator=(const AuthService&) = delete;

  // Whether the backend's address and key are set.
  bool configured() const;
  common::Scheduler& scheduler() const { return scheduler_; }
  sync::BackendClient* client() const { return client_; }
  sync::ConnectionHealth& health() const { return health_; }

  // This machine's anonymous id ("user-" and 12 characters of a random UUID), created and
  // stored the first time it is needed.
  std::string anonymousUserId();
  // True exactly when an anonymous id is stored on this machine and `id` equals it.
  bool isAnonymousUser(const std::string& id) const;
  // The anonymous user record, for `id` or this machine's anonymous id.
  User guestUser(const std::optional<std::string>& id = std::nullopt);

  void cacheUser(const User& user);
  // The cached signed-in user; unreadable text reads as none.
  std::optional<User> cachedUser() const;
  void removeCachedUser();

  // Resolves the user at start-up; `onChange` hears of every later auth-state change.
  void startSession(AuthChangeCallback onChange, common::Completion<SessionStart> done);
  void signIn(const std::string& email, const std::string& password,
              common::Completion<AuthResult> done);
  void signUp(const std::string& email, const std::string& password,
              const std::optional<std::string>& name, common::Completion<AuthResult> done);
  // Removes the cached user and ends the session on the backend; never fails (a backend error
  // is logged). `done` (optional) runs once the backend has answered.
  void signOut(std::function<void()> done = {});

  std::string confirmationRedirect() const { return origin_ + "/auth/callback"; }

 private:
  // Completes a sign-in or sign-up: the account's user, cached, or the server's text (else
  // `fallbackError`).
  common::Completion<sync::AuthResponse> signedIn(const char* fallbackError, bool isNewUser,
                                                  common::Completion<AuthResult> done);
  void subscribe();
  void unsubscribe();

  common::Scheduler& scheduler_;
  common::KeyValueStore& storage_;
  sync::BackendClient* client_;
  sync::ConnectionHealth& health_;
  std::string origin_;
  AuthChangeCallback onChange_;
  std::optional<std::uint64_t> subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace penlore::account
