#pragma once
// UserStore: the current user as the interface sees it, and the operations that change it
// (session start, sign-in, registration, sign-out, the profile update). Every operation notifies
// the observers once with the names of the fields it changed.

#include <functional>
#include <optional>
#include <string>

#include "account/auth_service.h"
#include "account/user.h"
#include "common/async.h"
#include "common/json.h"
#include "store/observable.h"

namespace penlore::account {

class ProfileService;
struct ProfileUpdate;

inline constexpr const char* kProfileUpdateFailed = "Failed to update profile";

class UserStore : public store::Observable {
 public:
  explicit UserStore(AuthService& auth);
  ~UserStore();
  UserStore(const UserStore&) = delete;
  UserStore& operator=(const UserStore&) = delete;

  const std::optional<User>& currentUser() const { return currentUser_; }
  bool isAuthenticated() const { return isAuthenticated_; }
  bool isAnonymous() const { return isAnonymous_; }
  bool isLoadingUser() const { return isLoadingUser_; }
  bool isLoggingIn() const { return isLoggingIn_; }
  const std::optional<std::string>& loginError() const { return loginError_; }
  bool showAuthDialog() const { return showAuthDialog_; }
  bool isUpdatingProfile() const { return isUpdatingProfile_; }
  const std::optional<std::string>& profileUpdateError() const { return profileUpdateError_; }

  // The signed-in user's id; nothing for the anonymous user or while no user is known.
  std::optional<std::string> signedInUserId() const;

  void setCurrentUser(const std::optional<User>& user);
  // Resolves the user through the session start; `done` (optional) runs once it is set.
  void initializeUser(std::function<void()> done = {});
  void login(const std::string& email, const std::string& password,
             common::Completion<AuthResult> done = {});
  // The store's `register` operation (a reserved word in C++). A successful sign-up counts as
  // signed in at once.
  void registerUser(const std::string& email, const std::string& password,
                    const std::optional<std::string>& name,
                    common::Completion<AuthResult> done = {});
  // Back to this machine's anonymous user at once; every local record stays. `signedOut`
  // (optional) runs once the backend has been told (or could not be).
  void logout(std::function<void()> signedOut = {});
  void clearLoginError();
  void setShowAuthDialog(bool show);

  // The profile service that updateProfile runs (set by the service itself).
  void setProfileService(ProfileService* profile) { profile_ = profile; }
  void updateProfile(const ProfileUpdate& data, common::Completion<void> done = {});
  void clearProfileUpdateError();

  // The named fields' current values, as the front end mirrors them.
  common::Json toJson(const Fields& fields) const;
  static const Fields& allFields();

  AuthService& auth() { return auth_; }

 private:
  // Sets the user fields and returns the names of those that changed.
  Fields assignUser(const std::optional<User>& user, std::optional<bool> signedIn);
  // Sign-in and sign-up share one flow: the in-progress flag, the error text, the user.
  void authenticate(const std::function<void(common::Completion<AuthResult>)>& request,
                    const std::string& fallbackError, const std::string& successLog,
                    common::Completion<AuthResult> done);

  AuthService& auth_;
  ProfileService* profile_ = nullptr;
  std::optional<User> currentUser_;
  bool isAuthenticated_ = false;
  bool isAnonymous_ = true;
  bool isLoadingUser_ = false;
  bool isLoggingIn_ = false;
  std::optional<std::string> loginError_;
  bool showAuthDialog_ = false;
  bool isUpdatingProfile_ = false;
  std::optional<std::string> profileUpdateError_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace penlore::account
