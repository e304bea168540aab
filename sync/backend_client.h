#pragma once
// The one client of the hosted backend: its authentication service (sign-up, password sign-in,
// token refresh, the current user, user updates, sign-out, a health probe), the three remote
// procedures of its database interface, the `profiles` update and its functions (`llm-proxy`).
// It speaks the hosted service's REST dialect over common::HttpTransport: auth under
// /auth/v1/, procedures under /rest/v1/rpc/, tables under /rest/v1/, functions under
// /functions/v1/, with the publishable key in `apikey` and the session's access token (or the
// key) in `Authorization: Bearer`.
//
// The session is kept in the key/value storage under kSessionStorageKey and its access token is
// refreshed before it expires; listeners learn of every change as an auth-state event.
// Without a configured backend every call fails with "Supabase not configured" and nothing is
// sent. Server error texts are passed on as received. Tokens are never logged.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/async.h"
#include "common/http.h"
#include "common/json.h"
#include "common/scheduler.h"
#include "sync/auth_session.h"
#include "sync/backend_config.h"
#include "sync/remote_database.h"

namespace penlore::common {
class KeyValueStore;
}

namespace penlore::sync {

inline constexpr const char* kSessionStorageKey = "penlore_backend_session";
inline constexpr const char* kNotConfiguredError = "Supabase not configured";
inline constexpr const char* kSessionMissingError = "Auth session missing";
// Error::code of a failure that means "there is no valid session".
inline constexpr const char* kNoSessionCode = "no-session";

enum class AuthEvent { SignedIn, SignedOut, TokenRefreshed, UserUpdated, PasswordRecovery };
// "SIGNED_IN", "SIGNED_OUT", "TOKEN_REFRESHED", "USER_UPDATED", "PASSWORD_RECOVERY".
const char* authEventName(AuthEvent event);

// `session` is null when the event leaves no session (sign-out).
using AuthListener = std::function<void(AuthEvent event, const AuthSession* session)>;

struct AuthResponse {
  AuthUser user;
  std::optional<AuthSession> session;  // none after a sign-up that awaits e-mail confirmation
};

// Fields of an account update; only those given are sent.
struct UserAttributes {
  std::optional<std::string> email;
  std::optional<std::string> password;
  std::optional<std::string> name;       // metadata `name`
  std::optional<std::string> avatarUrl;  // metadata `avatar_url`
};

class BackendClient final : public RemoteDatabase {
 public:
  BackendClient(common::Scheduler& scheduler, common::HttpTransport& http,
                common::KeyValueStore& storage, BackendConfig config);
  ~BackendClient() override;
  BackendClient(const BackendClient&) = delete;
  BackendClient& operator=(const BackendClient&) = delete;

  const BackendConfig& config() const { return config_; }
  bool configured() const { return config_.configured(); }

  // --- Session and auth-state events
  // The stored session, as last known (it may have expired; getUser validates it).
  const std::optional<AuthSession>& session() const { return session_; }
  std::uint64_t onAuthStateChange(AuthListener listener);
  void removeAuthListener(std::uint64_t id);

  // --- Authentication service
  // `redirectTo` is where the confirmation e-mail leads ("<origin>/auth/callback").
  void signUp(const std::string& email, const std::string& password,
              const std::optional<std::string>& name, const std::string& redirectTo,
              common::Completion<AuthResponse> done);
  void signInWithPassword(const std::string& email, const std::string& password,
                          common::Completion<AuthResponse> done);
  // Exchanges the refresh token for a new session ("TOKEN_REFRESHED"). A refused refresh
  // token ends the session ("SIGNED_OUT"); a network failure keeps it.
  void refreshSession(common::Completion<AuthSession> done);
  // Validates the stored session with the server: the user, nothing when there is no valid
  // session, or a failure when the server could not be asked.
  void getUser(common::Completion<std::optional<AuthUser>> done);
  // Adopts a session handed over in a callback address, after checking it with the server;
  // announced as `event` ("SIGNED_IN", or "PASSWORD_RECOVERY" for a recovery link).
  void setSession(const std::string& accessToken, const std::string& refreshToken,
                  AuthEvent event, common::Completion<AuthSession> done);
  void updateUser(const UserAttributes& attributes, common::Completion<AuthUser> done);
  // Ends the session on the server and here. The local session is gone whatever the server
  // answers; its failure is still reported.
  void signOut(common::Completion<void> done);
  // A request to the authentication service that needs the network; succeeds when the
  // service answered.
  void probeAuthService(common::Completion<void> done);

  // --- Database interface
  void rpc(const std::string& name, const common::Json& arguments,
           common::Completion<common::Json> done);
  void getChangesSince(const std::string& userId, const std::string& sinceTimestamp,
                       common::Completion<common::Json> done) override;
  void bulkUpsert(const std::string& table, const common::Json& rows,
                  common::Completion<common::Json> done) override;
  void bulkDelete(const std::string& table, const std::vector<std::string>& ids,
                  common::Completion<common::Json> done) override;
  // Updates the user's row of `profiles` with the given columns.
  void updateProfile(const std::string& userId, const common::Json& columns,
                     common::Completion<void> done);

  // --- Functions
  // Calls a backend function with a JSON body and hands back its JSON answer.
  void invokeFunction(const std::string& name, const common::Json& body,
                      common::Completion<common::Json> done);
  // The writing assistant's model call: `llm-proxy` with the request as given.
  void callLlmProxy(const common::Json& request, common::Completion<common::Json> done) {
    invokeFunction("llm-proxy", request, std::move(done));
  }

  struct Call;

 private:
  void send(const std::string& method, const std::string& path, const common::Json* body,
            std::optional<std::string> bearer, common::Completion<common::Json> done,
            common::HttpHeaders extraHeaders = {});
  // Calls `then` with an access token that is not about to expire (refreshing first when
  // needed), or with the key when there is no session.
  void withAccessToken(std::function<void(common::Result<std::string>)> then);
  void authorized(const std::string& method, const std::string& path, const common::Json* body,
                  common::Completion<common::Json> done, common::HttpHeaders extraHeaders = {});
  template <typename T>
  bool refuseUnconfigured(common::Completion<T>& done);

  void adoptSession(AuthSession session, std::optional<AuthEvent> event);
  void clearSession(bool announce);
  void scheduleRefresh();
  void emit(AuthEvent event);

  common::Scheduler& scheduler_;
  common::HttpTransport& http_;
  common::KeyValueStore& storage_;
  BackendConfig config_;
  std::optional<AuthSession> session_;
  std::map<std::uint64_t, AuthListener> listeners_;
  std::uint64_t nextListener_ = 1;
  common::TimerId refreshTimer_ = 0;
  bool refreshing_ = false;
  std::uint64_t sessionEpoch_ = 0;  // changes whenever the session is replaced or ended
  std::vector<common::Completion<AuthSession>> refreshWaiters_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace penlore::sync
