/*
 * Holds the user, loading, sign-in and profile-update state that the interface mirrors, and fills
 * it from the results of the auth and profile services. Each operation writes its fields through
 * assign, which collects the names that really changed, then hands that list to notify; toJson
 * turns such names into values. Session start, sign-in and registration notify once when they
 * begin and again when their result arrives. Callbacks that touch members may outlive the store,
 * so they carry a weak pointer to alive_ and test it first. The three user fields are written only
 * by assignUser, which keeps them consistent with each other.
 */
#include "account/user_store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

#include "account/profile_service.h"
#include "common/log.h"

namespace penlore::account {

namespace {

void addField(store::Observable::Fields& fields, const char* name) {
  if (std::find(fields.begin(), fields.end(), name) == fields.end()) fields.push_back(name);
}

// Both reference parameters deduce T, so a caller must pass the field's exact type: an empty
// std::optional<std::string>() compiles where std::nullopt would not. An equal value leaves the
// list alone, so clearing an error that is already empty reports no change.
template <typename T>
void assign(T& field, const T& value, const char* name, store::Observable::Fields& changed) {
  if (field == value) return;
  field = value;
  addField(changed, name);
}

// The pointer may lead into user.email, so it is valid only while that user lives; the callers
// copy it into a log string at once.
const char* emailOrAnonymous(const User& user, bool signedIn) {
  return signedIn && !user.email.empty() ? user.email.c_str() : "anonymous";
}

}  // namespace

UserStore::UserStore(AuthService& auth) : auth_(auth) {}

UserStore::~UserStore() { *alive_ = false; }

std::optional<std::string> UserStore::signedInUserId() const {
  if (!currentUser_ || !isAuthenticated_) return std::nullopt;
  return currentUser_->id;
}

// Without signedIn, the id decides: a user that auth_ does not recognise as anonymous counts as
// authenticated. With signedIn, that flag decides instead, but true without a user still gives
// authenticated = false and anonymous = true. The names are returned rather than notified, so
// callers can add their own fields and send one combined notification.
UserStore::Fields UserStore::assignUser(const std::optional<User>& user,
                                        std::optional<bool> signedIn) {
  Fields changed;
  const bool anonymous = !user || auth_.isAnonymousUser(user->id);
  const bool authenticated = signedIn ? *signedIn && user.has_value() : user && !anonymous;
  assign(currentUser_, user, "currentUser", changed);
  assign(isAuthenticated_, authenticated, "isAuthenticated", changed);
  assign(isAnonymous_, signedIn ? !authenticated : anonymous, "isAnonymous", changed);
  return changed;
}

void UserStore::setCurrentUser(const std::optional<User>& user) {
  notify(assignUser(user, std::nullopt));
}

void UserStore::initializeUser(std::function<void()> done) {
  Fields loading;
  assign(isLoadingUser_, true, "isLoadingUser", loading);
  notify(loading);
  std::weak_ptr<bool> alive = alive_;
  // This lambda holds a bare `this`, so the completion below tests alive before calling it; the
  // catch block runs while initializeUser itself is still on the stack. The guest user takes over,
  // so a failed start still ends the loading state with a user set.
  auto fallBack = [this](const std::string& error) {
    common::logError("[UserStore] Error initializing user: " + error);
    Fields changed = assignUser(auth_.guestUser(), false);
    assign(isLoadingUser_, false, "isLoadingUser", changed);
    notify(changed);
  };
  try {
    auth_.startSession(
        [this, alive](const User& user, bool signedIn) {
          if (alive.expired()) return;
          common::logInfo(std::string("[UserStore] Auth state changed: ") +
                          emailOrAnonymous(user, signedIn));
          notify(assignUser(user, signedIn));
        },
        [this, alive, fallBack, done](common::Result<SessionStart> started) {
          // When the store is gone, `done` is dropped as well, unlike in authenticate and
          // updateProfile, which still report to their caller.
          if (alive.expired()) return;
          if (!started.ok()) {
            fallBack(started.errorMessage());
          } else {
            common::logInfo(std::string("[UserStore] Initialized: ") +
                            emailOrAnonymous(started->user, started->signedIn));
            Fields changed = assignUser(started->user, started->signedIn);
            assign(isLoadingUser_, false, "isLoadingUser", changed);
            notify(changed);
          }
          if (done) done();
        });
  } catch (const std::exception& e) {
    fallBack(e.what());
    if (done) done();
  }
}

void UserStore::login(const std::string& email, const std::string& password,
                      common::Completion<AuthResult> done) {
  // The lambda captures the arguments by reference, which holds because authenticate calls it
  // before returning. It must not be stored for later.
  authenticate(
      [&](common::Completion<AuthResult> finish) {
        auth_.signIn(email, password, std::move(finish));
      },
      kLoginFailed, "[UserStore] User logged in: ", std::move(done));
}

void UserStore::registerUser(const std::string& email, const std::string& password,
                             const std::optional<std::string>& name,
                             common::Completion<AuthResult> done) {
  authenticate(
      [&](common::Completion<AuthResult> finish) {
        auth_.signUp(email, password, name, std::move(finish));
      },
      kRegistrationFailed, "[UserStore] User registered: ", std::move(done));
}

void UserStore::authenticate(
    const std::function<void(common::Completion<AuthResult>)>& request,
    const std::string& fallbackError, const std::string& successLog,
    common::Completion<AuthResult> done) {
  Fields starting;
  assign(isLoggingIn_, true, "isLoggingIn", starting);
  assign(loginError_, std::optional<std::string>(), "loginError", starting);
  notify(starting);
  std::weak_ptr<bool> alive = alive_;
  // The strings are captured by value because the answer may arrive after authenticate has
  // returned. The user and the cleared isLoggingIn go out in one notification, so observers do not
  // see a finished login without its user.
  request([this, alive, done, fallbackError, successLog](common::Result<AuthResult> result) {
    if (!alive.expired()) {
      Fields changed;
      if (result.ok()) {
        changed = assignUser(result->user, true);
        common::logInfo(successLog + result->user.email);
      } else {
        const std::string& text = result.errorMessage();
        assign(loginError_, std::optional<std::string>(text.empty() ? fallbackError : text),
               "loginError", changed);
      }
      assign(isLoggingIn_, false, "isLoggingIn", changed);
      notify(changed);
    }
    // This stays last: the move gives the result away, while the code above still reads its user
    // and error text.
    if (done) done(std::move(result));
  });
}

void UserStore::logout(std::function<void()> signedOut) {
  // The backend hears of it in the background; locally the user is anonymous at once.
  auth_.signOut(std::move(signedOut));
  // Passing false makes the guest user anonymous whatever its id. The progress flags and the login
  // error are reset in the same change list, so the observers get one notification for the whole
  // switch.
  Fields changed = assignUser(auth_.guestUser(), false);
  assign(isLoadingUser_, false, "isLoadingUser", changed);
  assign(isLoggingIn_, false, "isLoggingIn", changed);
  assign(loginError_, std::optional<std::string>(), "loginError", changed);
  common::logInfo("[UserStore] User logged out, reverted to anonymous");
  notify(changed);
}

void UserStore::clearLoginError() {
  Fields changed;
  assign(loginError_, std::optional<std::string>(), "loginError", changed);
  notify(changed);
}

void UserStore::setShowAuthDialog(bool show) {
  Fields changed;
  assign(showAuthDialog_, show, "showAuthDialog", changed);
  notify(changed);
}

void UserStore::updateProfile(const ProfileUpdate& data, common::Completion<void> done) {
  // Without a service the update fails at once, and isUpdatingProfile is never raised, so there is
  // nothing to lower again.
  if (!profile_) {
    Fields changed;
    assign(profileUpdateError_, std::optional<std::string>(kProfileUpdateFailed),
           "profileUpdateError", changed);
    notify(changed);
    if (done) done(common::Status::failure(kProfileUpdateFailed));
    return;
  }
  Fields starting;
  assign(isUpdatingProfile_, true, "isUpdatingProfile", starting);
  assign(profileUpdateError_, std::optional<std::string>(), "profileUpdateError", starting);
  notify(starting);
  std::weak_ptr<bool> alive = alive_;
  profile_->updateUserProfile(data, [this, alive, done](common::Status status) {
    if (!alive.expired()) {
      Fields changed;
      if (!status.ok()) {
        const std::string& text = status.errorMessage();
        assign(profileUpdateError_,
               std::optional<std::string>(text.empty() ? kProfileUpdateFailed : text),
               "profileUpdateError", changed);
      }
      // Success clears only the progress flag here; the user fields are not touched by this
      // function.
      assign(isUpdatingProfile_, false, "isUpdatingProfile", changed);
      notify(changed);
    }
    if (done) done(std::move(status));
  });
}

void UserStore::clearProfileUpdateError() {
  Fields changed;
  assign(profileUpdateError_, std::optional<std::string>(), "profileUpdateError", changed);
  notify(changed);
}

// A new field needs its name here, a branch in toJson and the same spelling in its assign calls,
// since the three are tied together by plain strings.
const store::Observable::Fields& UserStore::allFields() {
  static const Fields fields = {"currentUser",     "isAuthenticated", "isAnonymous",
                                "isLoadingUser",   "isLoggingIn",     "loginError",
                                "showAuthDialog",  "isUpdatingProfile", "profileUpdateError"};
  return fields;
}

common::Json UserStore::toJson(const Fields& fields) const {
  auto optionalText = [](const std::optional<std::string>& text) {
    return text ? common::Json(*text) : common::Json(nullptr);
  };
  common::Json out = common::Json::object();
  // A name without a branch is left out of the result, while an empty optional is written as JSON
  // null, so a receiver can tell a cleared value from one that was not sent.
  for (const auto& field : fields) {
    if (field == "currentUser") {
      out[field] = currentUser_ ? userToJson(*currentUser_) : common::Json(nullptr);
    } else if (field == "isAuthenticated") {
      out[field] = isAuthenticated_;
    } else if (field == "isAnonymous") {
      out[field] = isAnonymous_;
    } else if (field == "isLoadingUser") {
      out[field] = isLoadingUser_;
    } else if (field == "isLoggingIn") {
      out[field] = isLoggingIn_;
    } else if (field == "loginError") {
      out[field] = optionalText(loginError_);
    } else if (field == "showAuthDialog") {
      out[field] = showAuthDialog_;
    } else if (field == "isUpdatingProfile") {
      out[field] = isUpdatingProfile_;
    } else if (field == "profileUpdateError") {
      out[field] = optionalText(profileUpdateError_);
    }
  }
  return out;
}

}  // namespace penlore::account
