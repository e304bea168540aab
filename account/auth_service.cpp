/*
 * Decides who the user is at start-up and keeps that answer in step with the backend afterwards.
 * startSession() asks the backend for the account, falls back to the cached user or a guest, and
 * then subscribes to auth events, which update the cache and call the stored callback. Sign-in and
 * sign-up share one completion that caches the account before reporting it. The key-value store
 * holds both the anonymous id and the cached user. Late answers check the alive token before they
 * use the service, and the client must outlive it because the destructor unsubscribes there.
 */
#include "account/auth_service.h"

#include <exception>

#include "common/ids.h"
#include "common/key_value_store.h"
#include "common/log.h"
#include "sync/backend_client.h"
#include "sync/connection_health.h"

namespace penlore::account {

namespace {

// The result refers to one of the two arguments, so it must be used or copied before a temporary
// passed as `fallback` is gone.
const std::string& nonEmpty(const std::string& text, const std::string& fallback) {
  return text.empty() ? fallback : text;
}

}  // namespace

AuthService::AuthService(common::Scheduler& scheduler, common::KeyValueStore& storage,
                         sync::BackendClient* client, sync::ConnectionHealth& health,
                         std::string origin)
    : scheduler_(scheduler),
      storage_(storage),
      client_(client),
      health_(health),
      origin_(std::move(origin)) {}

AuthService::~AuthService() {
  *alive_ = false;
  unsubscribe();
}

bool AuthService::configured() const { return client_ && client_->configured(); }

std::string AuthService::anonymousUserId() {
  // An empty stored id counts as missing and is replaced.
  if (auto stored = storage_.get(kAnonymousUserIdKey); stored && !stored->empty()) return *stored;
  std::string id = common::randomRecordId("user");
  // A failed write is only logged, and the new id is still returned, so a guest can be made even
  // when storage refuses it.
  if (auto saved = storage_.set(kAnonymousUserIdKey, id); !saved.ok()) {
    common::logError("[Auth] Could not store the anonymous user ID: " + saved.errorMessage());
  }
  common::logInfo("[Auth] Created new anonymous user ID: " + id);
  return id;
}

// This only reads, so asking never creates an id. An empty stored value matches nothing, not even
// an empty `id`.
bool AuthService::isAnonymousUser(const std::string& id) const {
  auto stored = storage_.get(kAnonymousUserIdKey);
  return stored && !stored->empty() && *stored == id;
}

User AuthService::guestUser(const std::optional<std::string>& id) {
  // The qualified name picks the free function, which this method's own name would otherwise hide.
  // Only a call without `id` reads storage, and it may create the anonymous id there.
  return account::guestUser(id ? *id : anonymousUserId(), scheduler_.now());
}

void AuthService::cacheUser(const User& user) {
  if (auto saved = storage_.set(kCachedUserKey, userToText(user)); !saved.ok()) {
    common::logError("[Auth] Could not cache the user: " + saved.errorMessage());
  }
}

std::optional<User> AuthService::cachedUser() const {
  auto text = storage_.get(kCachedUserKey);
  if (!text) return std::nullopt;
  return userFromText(*text);
}

void AuthService::removeCachedUser() {
  // Checking first means that nothing is attempted, and no error logged, when no user is cached.
  if (!storage_.contains(kCachedUserKey)) return;
  if (auto removed = storage_.remove(kCachedUserKey); !removed.ok()) {
    common::logError("[Auth] Could not remove the cached user: " + removed.errorMessage());
  }
}

void AuthService::unsubscribe() {
  if (subscription_ && client_) client_->removeAuthListener(*subscription_);
  subscription_.reset();
}

void AuthService::subscribe() {
  // Dropping the old subscription first leaves at most one listener, however often startSession()
  // runs.
  unsubscribe();
  if (!client_) return;
  std::weak_ptr<bool> alive = alive_;
  subscription_ = client_->onAuthStateChange(
      [this, alive](sync::AuthEvent event, const sync::AuthSession* session) {
        if (alive.expired()) return;
        common::logInfo(std::string("[Auth] Auth state changed: ") + sync::authEventName(event));
        // A session whose user has an empty id counts as having no user.
        const bool hasUser = session && !session->user.id.empty();
        // A recovery link's session is that account's: the user becomes it, as with a sign-in,
        // so the user store never disagrees with the session the client holds.
        if ((event == sync::AuthEvent::SignedIn || event == sync::AuthEvent::PasswordRecovery) && hasUser) {
          User user = userFromAccount(session->user, scheduler_.now());
          cacheUser(user);
          if (onChange_) onChange_(user, true);
        } else if (event == sync::AuthEvent::SignedOut ||
                   (event == sync::AuthEvent::TokenRefreshed && !hasUser)) {
          // A token refresh that brings no user is handled like a sign-out: the cache goes first,
          // then the callback gets a guest.
          removeCachedUser();
          if (onChange_) onChange_(guestUser(), false);
        } else if (event == sync::AuthEvent::TokenRefreshed) {
          // A refresh for a known user renews only the cache; `onChange_` is not called, since who
          // is signed in has not changed.
          cacheUser(userFromAccount(session->user, scheduler_.now()));
        }
      });
}

void AuthService::startSession(AuthChangeCallback onChange,
                               common::Completion<SessionStart> done) {
  // Stored before the request goes out, so the callback is in place by the time subscribe() is
  // called.
  onChange_ = std::move(onChange);
  try {
    if (!configured()) {
      done(SessionStart{guestUser(), false});
      return;
    }
    std::weak_ptr<bool> alive = alive_;
    health_.withTimeout<std::optional<sync::AuthUser>>(
        [this](common::Completion<std::optional<sync::AuthUser>> answer) {
          client_->getUser(std::move(answer));
        },
        kSessionStartTimeoutMs, "auth-initialization",
        [this, alive, done](common::Result<std::optional<sync::AuthUser>> answer) {
          // `done` is still answered here, but with an error, because the cache and the client can
          // no longer be reached through `this`.
          if (alive.expired()) {
            done(common::Error{"Auth service closed"});
            return;
          }
          // The answer may arrive after startSession() has returned, when the outer try no longer
          // covers it, so it needs its own.
          try {
            if (!answer.ok()) {
              common::logWarning(
                  "[Auth] Supabase connection failed during initialization, using fallback: " +
                  answer.errorMessage());
              auto cached = cachedUser();
              subscribe();
              // A failed check does not prove the session invalid, so the cached account counts as
              // signed in. A cached user with this machine's anonymous id does not.
              if (cached && !isAnonymousUser(cached->id)) {
                common::logInfo("[Auth] Using cached user for offline mode: " + cached->email);
                done(SessionStart{*cached, true});
              } else {
                common::logInfo("[Auth] No cached user, using anonymous mode");
                done(SessionStart{guestUser(), false});
              }
              return;
            }
            if (answer.value()) {
              User user = userFromAccount(*answer.value(), scheduler_.now());
              cacheUser(user);
              common::logInfo("[Auth] Validated session for: " + user.email);
              health_.resetAttempts();
              subscribe();
              done(SessionStart{user, true});
              return;
            }
            // Here the backend did answer, with no account, so a cached account is out of date.
            // Left in place, it would be taken as signed in at the next start without a
            // connection.
            if (auto cached = cachedUser(); cached && !isAnonymousUser(cached->id)) {
              common::logInfo("[Auth] Session expired, clearing stale cache");
              removeCachedUser();
            }
            subscribe();
            done(SessionStart{guestUser(), false});
          } catch (const std::exception& e) {
            common::logError(std::string("[Auth] Error initializing auth: ") + e.what());
            done(SessionStart{guestUser(), false});
          }
        });
  } catch (const std::exception& e) {
    common::logError(std::string("[Auth] Error initializing auth: ") + e.what());
    done(SessionStart{guestUser(), false});
  }
}

common::Completion<sync::AuthResponse> AuthService::signedIn(const char* fallbackError, bool isNewUser,
                                                             common::Completion<AuthResult> done) {
  std::weak_ptr<bool> alive = alive_;
  return [this, alive, fallbackError, isNewUser, done = std::move(done)](common::Result<sync::AuthResponse> answer) {
    // The failure is handled before the alive check because it uses nothing of the service: the
    // caller gets the server's text and code even after the service is gone.
    if (!answer.ok()) {
      done(common::Error{nonEmpty(answer.errorMessage(), fallbackError), answer.error().code});
      return;
    }
    if (alive.expired()) {
      done(common::Error{"Auth service closed"});
      return;
    }
    User user = userFromAccount(answer->user, scheduler_.now());
    cacheUser(user);
    done(AuthResult{user, isNewUser});
  };
}

void AuthService::signIn(const std::string& email, const std::string& password,
                         common::Completion<AuthResult> done) {
  if (!client_) {
    // The error is handed to the scheduler rather than reported from inside this call. signUp()
    // does the same.
    scheduler_.post([done] { done(common::Error{sync::kNotConfiguredError}); });
    return;
  }
  client_->signInWithPassword(email, password, signedIn(kLoginFailed, false, std::move(done)));
}

void AuthService::signUp(const std::string& email, const std::string& password,
                         const std::optional<std::string>& name,
                         common::Completion<AuthResult> done) {
  if (!client_) {
    scheduler_.post([done] { done(common::Error{sync::kNotConfiguredError}); });
    return;
  }
  client_->signUp(email, password, name, confirmationRedirect(),
                  signedIn(kRegistrationFailed, true, std::move(done)));
}

void AuthService::signOut(std::function<void()> done) {
  // The cached user goes before the backend is asked, so a failed sign-out cannot bring it back at
  // the next offline start. `onChange_` is not called here; that is left to the SignedOut event.
  removeCachedUser();
  if (!client_) {
    common::logInfo("[Auth] User logged out");
    if (done) scheduler_.post(std::move(done));
    return;
  }
  // The answer's handler uses nothing of the service, so it may run after the service is
  // destroyed.
  client_->signOut([done = std::move(done)](common::Status status) {
    if (!status.ok()) {
      common::logWarning("[Auth] Error signing out from Supabase: " + status.errorMessage());
    }
    if (done) done();
  });
  common::logInfo("[Auth] User logged out");
}

}  // namespace penlore::account
