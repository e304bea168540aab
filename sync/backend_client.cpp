/*
 * Holds one signed-in session and sends the backend's HTTP requests with it. Calls made for the
 * user go through authorized, which gets a token from withAccessToken, refreshing it first if
 * needed, and then through send, which turns the HTTP answer into JSON or an error. Session
 * changes pass through adoptSession or clearSession, which keep memory, storage and the refresh
 * timer in step before listeners are told. Overlapping refreshes share one request, and
 * sessionEpoch_ tells whether its answer still belongs to the current login. Callbacks that
 * outlive the client test a weak pointer to alive_ before touching it.
 */
#include "sync/backend_client.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "common/key_value_store.h"
#include "common/log.h"

namespace penlore::sync {

using common::Completion;
using common::Json;
using common::Millis;
using common::Result;

namespace {

// A token this close to its expiry is refreshed before it is used.
constexpr Millis kExpiryMarginMs = 10000;
// Automatic refresh happens this long before expiry (at most half of the remaining lifetime).
constexpr Millis kRefreshAheadMs = 60000;
// After a refresh that could not reach the server.
constexpr Millis kRefreshRetryMs = 15000;

// The server's own text for a failed answer, as received.
std::string serverErrorText(const common::HttpResponse& response) {
  auto parsed = common::parseJson(response.body);
  if (parsed.ok() && parsed->is_object()) {
    // The first non-empty string wins, so the order of the keys matters: with both "msg" and
    // "error" present, "msg" is reported.
    for (const char* key : {"msg", "message", "error_description", "error"}) {
      auto it = parsed->find(key);
      if (it != parsed->end() && it->is_string() && !it->get<std::string>().empty()) {
        return it->get<std::string>();
      }
    }
  }
  // Short plain text is passed on as it is. A longer body, such as an HTML error page, and JSON
  // without a usable key fall through to the status line below.
  if (!parsed.ok() && !response.body.empty() && response.body.size() <= 300) {
    return response.body;
  }
  return "Request failed with status " + std::to_string(response.status);
}

// The codes are HTTP statuses as text, as send() sets them. Token endpoints in the OAuth style
// answer 400 for a refused grant, so 400 counts here beside 401 and 403.
bool rejectsCredentials(const common::Error& error) {
  return error.code == "400" || error.code == "401" || error.code == "403";
}

// A request's completion that hands a successful answer to `handle` while the client is open;
// a failed request completes `done` with its error, a closed client with "Backend client closed".
template <typename Answer, typename T, typename Handle>
std::function<void(Result<Answer>)> whileOpen(std::weak_ptr<bool> alive, Completion<T> done, Handle handle) {
  // The lambda is mutable so that `handle` can move from `done` and from its own captures, which
  // makes it good for one call. `handle` may capture the client's `this`, because it runs only
  // after the expiry check.
  return [alive = std::move(alive), done = std::move(done), handle = std::move(handle)](Result<Answer> result) mutable {
    if (!result.ok()) return done(result.error());
    if (alive.expired()) return done(common::Error{"Backend client closed"});
    handle(result.value(), done);
  };
}

}  // namespace

const char* authEventName(AuthEvent event) {
  switch (event) {
    case AuthEvent::SignedIn: return "SIGNED_IN";
    case AuthEvent::SignedOut: return "SIGNED_OUT";
    case AuthEvent::TokenRefreshed: return "TOKEN_REFRESHED";
    case AuthEvent::UserUpdated: return "USER_UPDATED";
    case AuthEvent::PasswordRecovery: return "PASSWORD_RECOVERY";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

BackendClient::BackendClient(common::Scheduler& scheduler, common::HttpTransport& http,
                             common::KeyValueStore& storage, BackendConfig config)
    : scheduler_(scheduler), http_(http), storage_(storage), config_(std::move(config)) {
  // A stored session is taken over without asking the server and without an event, since no
  // listener can be registered yet. One that has already expired is kept too: its refresh is then
  // scheduled with no delay.
  if (auto stored = storage_.get(kSessionStorageKey)) {
    auto parsed = common::parseJson(*stored);
    if (parsed.ok()) session_ = parseAuthSession(parsed.value(), scheduler_.now());
    if (!session_) {
      common::logWarning("[Backend] Stored session is unreadable, discarding it");
      (void)storage_.remove(kSessionStorageKey);
    }
  }
  // Without a configured backend the session stays readable, but no timer is started.
  if (session_ && configured()) scheduleRefresh();
}

BackendClient::~BackendClient() {
  *alive_ = false;
  // The timer's callback captures `this`, so it is cancelled here. Requests already handed to the
  // transport are not; their callbacks find alive_ expired once the members are gone.
  if (refreshTimer_) scheduler_.cancel(refreshTimer_);
}

// Ids start at 1 and are not reused. A new listener is not told the current state; it hears only
// later events.
std::uint64_t BackendClient::onAuthStateChange(AuthListener listener) {
  std::uint64_t id = nextListener_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void BackendClient::removeAuthListener(std::uint64_t id) { listeners_.erase(id); }

void BackendClient::emit(AuthEvent event) {
  // Listeners may subscribe or unsubscribe while being told.
  auto listeners = listeners_;
  // The loop runs over the copy, so a listener added during the event does not hear this one.
  for (auto& [id, listener] : listeners) {
    // A listener removed by an earlier one in the same round is skipped.
    if (!listeners_.count(id)) continue;
    // The pointer leads into session_ and is read afresh for each listener, so it must not be kept
    // after the call.
    listener(event, session_ ? &*session_ : nullptr);
  }
}

// When this returns true, `done` has been moved away and the caller must return at once. The error
// is posted rather than delivered directly, so the caller's function has returned before its
// completion runs.
template <typename T>
bool BackendClient::refuseUnconfigured(Completion<T>& done) {
  if (configured()) return false;
  scheduler_.post([done = std::move(done)] { done(common::Error{kNotConfiguredError}); });
  return true;
}

// Lowest level for JSON requests: it neither looks at the session nor refreshes. Without a bearer
// the key takes its place. `body` is turned into text before the function returns, so the pointer
// need only be valid during the call.
void BackendClient::send(const std::string& method, const std::string& path, const Json* body,
                         std::optional<std::string> bearer, Completion<Json> done,
                         common::HttpHeaders extraHeaders) {
  common::HttpRequest request;
  request.method = method;
  request.url = config_.url + path;
  request.headers = {{"apikey", config_.key},
                     {"Authorization", "Bearer " + bearer.value_or(config_.key)},
                     {"Accept", "application/json"}};
  for (auto& header : extraHeaders) request.headers.push_back(std::move(header));
  if (body) request.body = common::dumpJson(*body);
  http_.send(std::move(request), [done = std::move(done)](Result<common::HttpResponse> result) {
    if (!result.ok()) {
      done(result.error());
      return;
    }
    const common::HttpResponse& response = result.value();
    if (!response.successful()) {
      // The status becomes the error code as text, such as "401"; rejectsCredentials, getUser and
      // signOut decide by it.
      done(common::Error{serverErrorText(response), std::to_string(response.status)});
      return;
    }
    // An empty successful answer, as with 204, becomes a null Json instead of a parse error.
    if (response.body.empty()) {
      done(Json());
      return;
    }
    auto parsed = common::parseJson(response.body);
    if (!parsed.ok()) {
      done(common::Error{"Invalid response from server: " + parsed.errorMessage(), "invalid"});
      return;
    }
    done(std::move(parsed).value());
  });
}

// `then` runs before this function returns when there is no session or the token is fresh, and
// otherwise after the refresh. Callers must cope with both.
void BackendClient::withAccessToken(std::function<void(Result<std::string>)> then) {
  if (!session_) {
    then(config_.key);
    return;
  }
  // With an expiry at 100000 the token is used while now is below 90000; from 90000 on it is
  // refreshed first.
  if (scheduler_.now() < session_->expiresAt - kExpiryMarginMs) {
    then(session_->accessToken);
    return;
  }
  // The refresh error is passed on unchanged, so kNoSessionCode reaches the caller when the
  // refresh token was refused.
  refreshSession([then = std::move(then)](Result<AuthSession> refreshed) {
    if (!refreshed.ok()) {
      then(refreshed.error());
      return;
    }
    then(refreshed->accessToken);
  });
}

void BackendClient::authorized(const std::string& method, const std::string& path,
                               const Json* body, Completion<Json> done,
                               common::HttpHeaders extraHeaders) {
  // A refresh may come before the request, by which time the caller's body could be gone, so a
  // copy travels with the callback.
  std::optional<Json> copy;
  if (body) copy = *body;
  withAccessToken(whileOpen<std::string>(
      alive_, std::move(done),
      [this, method, path, copy = std::move(copy), extraHeaders = std::move(extraHeaders)](
          const std::string& token, Completion<Json>& done) mutable {
        send(method, path, copy ? &*copy : nullptr, token, std::move(done), std::move(extraHeaders));
      }));
}

// --- Session

void BackendClient::adoptSession(AuthSession session, std::optional<AuthEvent> event) {
  // Only a new login raises the epoch. Refreshed tokens or changed user data belong to the same
  // login, and raising it for them would make refreshSession discard an answer still under way.
  if (event && (*event == AuthEvent::SignedIn || *event == AuthEvent::PasswordRecovery)) {
    ++sessionEpoch_;
  }
  session_ = std::move(session);
  // A failed write is only logged: the session goes on working in memory, but storage does not
  // have it for the next start.
  if (auto status = storage_.set(kSessionStorageKey, common::dumpJson(authSessionToJson(*session_)));
      !status.ok()) {
    common::logError("[Backend] Could not store the session: " + status.errorMessage());
  }
  scheduleRefresh();
  // Listeners come last because they may call back into the client, and by now session, storage
  // and timer agree.
  if (event) emit(*event);
}

// Raises the epoch even when there was no session, so the answer to a refresh still under way is
// not adopted afterwards.
void BackendClient::clearSession(bool announce) {
  const bool had = session_.has_value();
  ++sessionEpoch_;
  session_.reset();
  if (refreshTimer_) scheduler_.cancel(refreshTimer_);
  refreshTimer_ = 0;
  if (storage_.contains(kSessionStorageKey)) {
    if (auto status = storage_.remove(kSessionStorageKey); !status.ok()) {
      common::logError("[Backend] Could not remove the stored session: " + status.errorMessage());
    }
  }
  // `had` was taken before the reset, so clearing an empty client announces nothing.
  if (announce && had) emit(AuthEvent::SignedOut);
}

void BackendClient::scheduleRefresh() {
  // At most one timer is pending; a new expiry replaces the old schedule.
  if (refreshTimer_) scheduler_.cancel(refreshTimer_);
  refreshTimer_ = 0;
  if (!session_) return;
  const Millis remaining = session_->expiresAt - scheduler_.now();
  // With 3600000 ms left the refresh comes after 3540000, one minute early. With 20000 left, half
  // is the smaller lead, so it comes after 10000. An expiry in the past gives 0.
  const Millis delay = std::max<Millis>(0, remaining - std::min(kRefreshAheadMs, remaining / 2));
  std::weak_ptr<bool> alive = alive_;
  refreshTimer_ = scheduler_.after(delay, [this, alive] {
    if (alive.expired()) return;
    // The timer has fired, so its id is dropped and nobody tries to cancel it later.
    refreshTimer_ = 0;
    refreshSession([this, alive](Result<AuthSession> result) {
      // A refused refresh token has already cleared the session by now, which ends the retries.
      if (alive.expired() || result.ok() || !session_) return;
      // The server could not be reached: the session stays and is tried again later.
      if (refreshTimer_) scheduler_.cancel(refreshTimer_);
      refreshTimer_ = scheduler_.after(kRefreshRetryMs, [this, alive] {
        if (alive.expired()) return;
        refreshTimer_ = 0;
        // The delay is worked out again from the expiry, so an expired token is refreshed at once
        // and the 15 seconds alone space the attempts.
        scheduleRefresh();
      });
    });
  });
}

void BackendClient::refreshSession(Completion<AuthSession> done) {
  if (refuseUnconfigured(done)) return;
  if (!session_) {
    scheduler_.post([done = std::move(done)] {
      done(common::Error{kSessionMissingError, kNoSessionCode});
    });
    return;
  }
  // Each caller is queued, but only the first one sends a request; those that arrive while it runs
  // share its outcome.
  refreshWaiters_.push_back(std::move(done));
  if (refreshing_) return;
  refreshing_ = true;
  Json body = {{"refresh_token", session_->refreshToken}};
  std::weak_ptr<bool> alive = alive_;
  // Remembered to compare on arrival. If it was 3 here and a sign-out made it 4, the answer is not
  // adopted.
  const std::uint64_t epoch = sessionEpoch_;
  // No bearer is given, so the key is used: the access token may have expired, and the refresh
  // token in the body does the work.
  send("POST", "/auth/v1/token?grant_type=refresh_token", &body, std::nullopt,
       [this, alive, epoch](Result<Json> result) {
         if (alive.expired()) return;
         // The flag and the queue are reset before anyone is called, so a listener or waiter may
         // start another refresh, which then gathers its own waiters.
         refreshing_ = false;
         auto waiters = std::move(refreshWaiters_);
         refreshWaiters_.clear();
         std::optional<Result<AuthSession>> outcome;
         if (epoch != sessionEpoch_) {
           // Signed out or in again meanwhile: the answer belongs to a session that is gone.
           if (session_) {
             // Someone signed in again meanwhile: the waiters get that newer session, not the
             // answer.
             outcome.emplace(*session_);
           } else {
             outcome.emplace(common::Error{kSessionMissingError, kNoSessionCode});
           }
         } else if (result.ok()) {
           if (auto session = parseAuthSession(result.value(), scheduler_.now())) {
             adoptSession(*session, AuthEvent::TokenRefreshed);
             outcome.emplace(*session_);
           } else {
             // The old session stays in place; only the waiters learn of the unusable answer.
             outcome.emplace(common::Error{"Invalid session in refresh answer", "invalid"});
           }
         } else if (rejectsCredentials(result.error())) {
           common::logWarning("[Backend] Session refresh refused: " + result.errorMessage());
           clearSession(true);
           // The server's text is kept but the status is replaced by kNoSessionCode, by which
           // getUser recognises a missing session.
           outcome.emplace(common::Error{result.errorMessage(), kNoSessionCode});
         } else {
           // Other failures, such as a lost connection or a 500, keep the session and their own
           // code.
           outcome.emplace(result.error());
         }
         for (auto& waiter : waiters) waiter(*outcome);
       });
}

// --- Authentication service

void BackendClient::signUp(const std::string& email, const std::string& password,
                           const std::optional<std::string>& name, const std::string& redirectTo,
                           Completion<AuthResponse> done) {
  if (refuseUnconfigured(done)) return;
  // "data" is sent even when empty; a name is added to it only when given.
  Json body = {{"email", email}, {"password", password}, {"data", Json::object()}};
  if (name) body["data"]["name"] = *name;
  std::string path = "/auth/v1/signup";
  // The address has its own ':' and '/', and perhaps a query, so it is encoded to stay one
  // parameter.
  if (!redirectTo.empty()) path += "?redirect_to=" + common::urlEncode(redirectTo);
  send("POST", path, &body, std::nullopt,
       whileOpen<Json>(alive_, std::move(done), [this](const Json& answer, Completion<AuthResponse>& done) {
         if (auto session = parseAuthSession(answer, scheduler_.now())) {
           // The response is built before adoptSession, so what listeners do during the event
           // cannot change what `done` receives.
           AuthResponse response{session->user, *session};
           adoptSession(*session, AuthEvent::SignedIn);
           done(std::move(response));
           return;
         }
         // Without a session the answer is the new account, awaiting confirmation.
         auto user = parseAuthUser(answer.is_object() && answer.contains("user") ? answer["user"] : answer);
         if (!user) {
           done(common::Error{"Invalid sign-up answer", "invalid"});
           return;
         }
         // Nothing is adopted and no event is sent, so session() stays as it was.
         done(AuthResponse{*user, std::nullopt});
       }));
}

void BackendClient::signInWithPassword(const std::string& email, const std::string& password,
                                       Completion<AuthResponse> done) {
  if (refuseUnconfigured(done)) return;
  Json body = {{"email", email}, {"password", password}};
  send("POST", "/auth/v1/token?grant_type=password", &body, std::nullopt,
       whileOpen<Json>(alive_, std::move(done), [this](const Json& answer, Completion<AuthResponse>& done) {
         auto session = parseAuthSession(answer, scheduler_.now());
         if (!session) {
           done(common::Error{"Invalid sign-in answer", "invalid"});
           return;
         }
         AuthResponse response{session->user, *session};
         // Listeners hear of the sign-in before `done` runs. A failed sign-in leaves an earlier
         // session untouched.
         adoptSession(*session, AuthEvent::SignedIn);
         done(std::move(response));
       }));
}

// An empty optional means "not signed in" and is a success; an error means the question could not
// be settled. This is why the callback sorts the failures itself instead of using whileOpen.
void BackendClient::getUser(Completion<std::optional<AuthUser>> done) {
  if (refuseUnconfigured(done)) return;
  if (!session_) {
    scheduler_.post([done = std::move(done)] { done(std::optional<AuthUser>()); });
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  authorized("GET", "/auth/v1/user", nullptr,
             [this, alive, done = std::move(done)](Result<Json> result) {
               if (alive.expired()) {
                 done(result.ok() ? Result<std::optional<AuthUser>>(common::Error{
                                        "Backend client closed"})
                                  : Result<std::optional<AuthUser>>(result.error()));
                 return;
               }
               if (!result.ok()) {
                 // The refresh before the request was refused or found no session; refreshSession
                 // has already cleaned up, so nothing is cleared here.
                 if (result.error().code == kNoSessionCode) {
                   done(std::optional<AuthUser>());
                 } else if (result.error().code == "401" || result.error().code == "403") {
                   // The server refused the token itself: the local session ends, listeners are
                   // told, and the caller gets "no user".
                   clearSession(true);
                   done(std::optional<AuthUser>());
                 } else {
                   done(result.error());
                 }
                 return;
               }
               auto user = parseAuthUser(result.value());
               if (!user) {
                 done(common::Error{"Invalid user answer", "invalid"});
                 return;
               }
               // The session may have changed while the request ran. The user is stored only if
               // the ids still match, and with the tokens held now, so ones refreshed meanwhile
               // are kept.
               if (session_ && session_->user.id == user->id) {
                 AuthSession updated = *session_;
                 updated.user = *user;
                 // Without an event: the data is stored quietly and the timer set again.
                 adoptSession(std::move(updated), std::nullopt);
               }
               done(std::optional<AuthUser>(*user));
             });
}

void BackendClient::setSession(const std::string& accessToken, const std::string& refreshToken,
                               AuthEvent event, Completion<AuthSession> done) {
  if (refuseUnconfigured(done)) return;
  // Sent with the token handed in, not through authorized, which would use the current session.
  // That session stays until the check succeeds.
  send("GET", "/auth/v1/user", nullptr, accessToken,
       whileOpen<Json>(alive_, std::move(done), [this, accessToken, refreshToken, event](
                                                     const Json& answer, Completion<AuthSession>& done) {
         auto user = parseAuthUser(answer);
         if (!user) {
           done(common::Error{"Invalid user answer", "invalid"});
           return;
         }
         // Filled by position, so it depends on the field order of AuthSession. A token without a
         // readable expiry is taken to last one hour.
         AuthSession session{accessToken, refreshToken,
                             tokenExpiry(accessToken).value_or(scheduler_.now() + 3600 * 1000),
                             *user};
         adoptSession(session, event);
         done(std::move(session));
       }));
}

void BackendClient::updateUser(const UserAttributes& attributes, Completion<AuthUser> done) {
  if (refuseUnconfigured(done)) return;
  if (!session_) {
    scheduler_.post([done = std::move(done)] {
      done(common::Error{kSessionMissingError, kNoSessionCode});
    });
    return;
  }
  Json body = Json::object();
  // An optional that holds an empty string counts as given and is sent.
  if (attributes.email) body["email"] = *attributes.email;
  if (attributes.password) body["password"] = *attributes.password;
  // "data" is left out when neither field is given, so an e-mail or password change does not touch
  // the metadata.
  if (attributes.name || attributes.avatarUrl) {
    Json data = Json::object();
    if (attributes.name) data["name"] = *attributes.name;
    if (attributes.avatarUrl) data["avatar_url"] = *attributes.avatarUrl;
    body["data"] = std::move(data);
  }
  std::weak_ptr<bool> alive = alive_;
  authorized("PUT", "/auth/v1/user", &body,
             [this, alive, done = std::move(done)](Result<Json> result) {
               // No expiry check comes first: the result is reported even after the client is
               // closed, and only the session update below needs it open.
               if (!result.ok()) {
                 done(result.error());
                 return;
               }
               auto user = parseAuthUser(result.value());
               if (!user) {
                 done(common::Error{"Invalid user answer", "invalid"});
                 return;
               }
               if (!alive.expired() && session_) {
                 // Starts from the current session, so tokens refreshed on the way to this request
                 // are kept.
                 AuthSession updated = *session_;
                 updated.user = *user;
                 adoptSession(std::move(updated), AuthEvent::UserUpdated);
               }
               done(std::move(*user));
             });
}

void BackendClient::signOut(Completion<void> done) {
  if (refuseUnconfigured(done)) return;
  if (!session_) {
    // Still removes a stored session and voids a running refresh. The event is then sent
    // explicitly, since clearSession would announce nothing without a session.
    clearSession(false);
    emit(AuthEvent::SignedOut);
    scheduler_.post([done = std::move(done)] { done(common::Status::success()); });
    return;
  }
  // Copied first, because clearSession destroys the session that holds it.
  const std::string token = session_->accessToken;
  // The session ends here at once; telling the server is best effort.
  clearSession(false);
  emit(AuthEvent::SignedOut);
  // Goes through send with the saved token: authorized would find no session and use the key. The
  // callback does not touch the client, so it needs no expiry check.
  send("POST", "/auth/v1/logout?scope=global", nullptr, token,
       [done = std::move(done)](Result<Json> result) {
         // A token the server no longer knows is already signed out.
         if (result.ok() || result.error().code == "401" || result.error().code == "403" ||
             result.error().code == "404") {
           done(common::Status::success());
         } else {
           done(result.error());
         }
       });
}

// Bypasses send because the body does not matter, only that something answered: a 401 succeeds, a
// 503 fails.
void BackendClient::probeAuthService(Completion<void> done) {
  if (refuseUnconfigured(done)) return;
  common::HttpRequest request;
  request.url = config_.url + "/auth/v1/health";
  request.headers = {{"apikey", config_.key}};
  http_.send(std::move(request), [done = std::move(done)](Result<common::HttpResponse> result) {
    if (!result.ok()) {
      done(result.error());
    } else if (result->status >= 500) {
      done(common::Error{serverErrorText(result.value()), std::to_string(result->status)});
    } else {
      done(common::Status::success());
    }
  });
}

// --- Database interface

void BackendClient::rpc(const std::string& name, const Json& arguments, Completion<Json> done) {
  // Checked before authorized, so an unconfigured client neither refreshes nor sends. The three
  // procedures below rely on this check.
  if (refuseUnconfigured(done)) return;
  authorized("POST", "/rest/v1/rpc/" + common::urlEncode(name), &arguments, std::move(done));
}

void BackendClient::getChangesSince(const std::string& userId, const std::string& sinceTimestamp,
                                    Completion<Json> done) {
  // The keys must match the procedure's parameter names, as PostgREST passes arguments by name.
  rpc("get_changes_since", {{"p_user_id", userId}, {"p_since_timestamp", sinceTimestamp}},
      std::move(done));
}

void BackendClient::bulkUpsert(const std::string& table, const Json& rows,
                               Completion<Json> done) {
  rpc("bulk_upsert_with_conflict_resolution", {{"p_table_name", table}, {"p_data", rows}},
      std::move(done));
}

void BackendClient::bulkDelete(const std::string& table, const std::vector<std::string>& ids,
                               Completion<Json> done) {
  // The ids become a JSON array, so one request covers the whole list.
  rpc("bulk_delete", {{"p_table_name", table}, {"p_ids", ids}}, std::move(done));
}

void BackendClient::updateProfile(const std::string& userId, const Json& columns,
                                  Completion<void> done) {
  if (refuseUnconfigured(done)) return;
  // The filter "id=eq." picks the row. With "return=minimal" PostgREST sends no row back; send
  // turns the empty body into null, and only success is passed on.
  authorized("PATCH", "/rest/v1/profiles?id=eq." + common::urlEncode(userId), &columns,
             [done = std::move(done)](Result<Json> result) {
               if (result.ok()) {
                 done(common::Status::success());
               } else {
                 done(result.error());
               }
             },
             {{"Prefer", "return=minimal"}});
}

void BackendClient::invokeFunction(const std::string& name, const Json& body,
                                   Completion<Json> done) {
  if (refuseUnconfigured(done)) return;
  // Runs as the signed-in user, or with the key when there is no session. The body is copied by
  // authorized, so the caller need not keep it.
  authorized("POST", "/functions/v1/" + common::urlEncode(name), &body, std::move(done));
}

}  // namespace penlore::sync
