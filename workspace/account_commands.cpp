// The bridge methods of the account and of sync: the user store's operations, the profile
// service, and the sync status the account menu and the sidebar poll. Passwords arrive in the
// parameters of user.login, user.register and profile.changePassword and go nowhere but the
// backend client.

#include <nlohmann/json.hpp>

#include "account/auth_callback.h"
#include "account/profile_service.h"
#include "account/user_store.h"
#include "sync/sync_engine.h"
#include "sync/sync_status.h"
#include "workspace/app.h"
#include "workspace/cloud_services.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"
#include "workspace/ui_store.h"

namespace penlore::workspace {

namespace {

// Reads an optional text parameter. A missing key and a value of another type, such as 5 or null,
// both give no value, and so do parameters that aren't an object. An empty string is a present
// value, so callers that test only for presence let "" through.
std::optional<std::string> stringParam(const Json& params, const char* name) {
  auto found = params.find(name);
  if (found == params.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Registers a method that needs the backend side of the process (there once the database is open).
void registerCloudCommand(App& app, AppInitializer& initializer, std::string name, std::string summary,
                          std::function<void(CloudServices&, const Json&, common::Completion<Json>)> run) {
  // The handler keeps a reference to the initializer and asks it for the cloud services at each
  // call, not at registration. Commands can therefore be registered before the database opens and
  // start working once it has. The initializer must outlive the command table.
  app.registerCommand(std::move(name), std::move(summary),
                      [&initializer, run = std::move(run)](const Json& params, common::Completion<Json> done) {
                        CloudServices* cloud = initializer.cloud();
                        // Ends the call here, so run never sees a null pointer and done is still
                        // called once.
                        if (!cloud) return done(common::Result<Json>::failure("The database is not open"));
                        run(*cloud, params, std::move(done));
                      });
}

// Completes a sign-in or sign-up with the user record, or with the error text.
common::Completion<account::AuthResult> answerWithUser(common::Completion<Json> done) {
  // Turns the Json completion into one the user store can call. The original done moves into the
  // closure, so the caller must not use it afterwards.
  return [done = std::move(done)](common::Result<account::AuthResult> result) {
    // The whole error object is passed on, not just its text, so whatever else it carries reaches
    // the interface too.
    if (!result.ok()) return done(common::Result<Json>(result.error()));
    done(Json{{"user", account::userToJson(result->user)}, {"isNewUser", result->isNewUser}});
  };
}

// Completes a profile operation with {"success":true}, or with its error code as the message and,
// for the known codes, the key of its text (a server's own text is shown as received).
common::Completion<void> answerWithSuccess(common::Completion<Json> done) {
  // Adapter for operations that report only a status. The key is worked out here so that the
  // profile commands needn't each repeat the mapping.
  return [done = std::move(done)](common::Status status) {
    if (!status.ok()) {
      common::Error error = status.error();
      // A known code is recognised by profileErrorText giving back something other than its input.
      // Its key is then the prefix plus the code. For text that comes back unchanged, the error
      // keeps the key it arrived with.
      if (account::profileErrorText(error.message) != error.message) error.key = "settings.profile.errors." + error.message;
      return done(common::Result<Json>(std::move(error)));
    }
    done(Json{{"success", true}});
  };
}

// A form's own check that failed: nothing was sent. Its message (an error code or an English
// text) and the catalogue key of its text.
common::Error checkFailed(const common::Status& status, std::string key) {
  // The message stays as the check worded it, and the fixed "checkFailed" in the second field is
  // the same for all failed form checks, whatever their message.
  return common::Error{status.errorMessage(), "checkFailed", std::move(key)};
}

common::Error profileCheckFailed(const common::Status& status) {
  // The check's message becomes the last part of the key, so the name, password and e-mail checks
  // must answer with codes that exist under "settings.profile.errors.". Renaming a code there
  // means renaming its catalogue entry.
  return checkFailed(status, "settings.profile.errors." + status.errorMessage());
}

// Picks the catalogue key by comparing the English text, so the literal must stay word for word
// what checkSignUpForm returns for differing passwords. Any other message takes the too-short key.
std::string signUpCheckKey(const std::string& message) {
  return message == "Passwords do not match" ? "modals.auth.signUp.passwordMismatch"
                                             : "modals.auth.signUp.passwordTooShort";
}

// Builds a one-segment text, for example [{"key":"authCallback.timedOut"}]. It is an array so that
// further segments can be appended, as the error title below does.
Json messageKey(const std::string& key) { return Json::array({{{"key", key}}}); }

// The callback page's outcome and the toast it shows.
Json callbackOutcomeJson(const account::AuthCallback& callback) {
  using account::CallbackState;
  // The state comes from the outcome, while the recovery mode and the redirect come from the
  // address the callback was started with, so this has to run after start() has been given that
  // address.
  const account::CallbackOutcome& outcome = callback.outcome();
  // Error and toast start as null so that both fields are there in each state. The cases below
  // only fill in what applies.
  Json out = {{"state", account::callbackStateName(outcome.state)},
              {"recoveryMode", callback.address().recoveryMode},
              {"redirectTo", callback.address().redirectTo},
              {"alreadyConfirmed", outcome.alreadyConfirmed},
              {"error", nullptr},
              {"toast", nullptr}};
  // Each state has its own case and there is no default, which lets a compiler that warns about
  // unhandled enum values point here when a state is added.
  switch (outcome.state) {
    case CallbackState::Success:
      out["toast"] = {{"type", "success"},
                      {"title", messageKey(outcome.alreadyConfirmed ? "authCallback.alreadyConfirmed" : "authCallback.confirmed")}};
      break;
    case CallbackState::Recovery:
      out["toast"] = {{"type", "info"}, {"title", messageKey("authCallback.recoveryPrompt")}};
      // Only the recovery state carries this field, because it is the one that leads to a form for
      // a new password. Sending it spares the interface a copy of the limit.
      out["minimumPasswordLength"] = account::kMinimumPasswordLength;
      break;
    case CallbackState::Error: {
      // Two fixed outcomes are matched to catalogue keys. Any other error is put in as literal
      // text, so it is shown untranslated.
      Json text = Json::array();
      if (outcome.error == account::kCallbackNotConfigured) text = messageKey("authCallback.notConfigured");
      else if (outcome.error == account::kCallbackTimedOut) text = messageKey("authCallback.timedOut");
      else text.push_back({{"text", outcome.error}});
      // Copied, not moved, because the same segments are read again for the toast title below.
      out["error"] = text;
      // The title is joined from segments. A timeout gives the key "authCallback.failedToConfirm",
      // then the text " ", then the key "authCallback.timedOut", so each part is translated
      // separately and the blank keeps them apart.
      Json title = messageKey("authCallback.failedToConfirm");
      title.push_back({{"text", " "}});
      for (const auto& segment : text) title.push_back(segment);
      out["toast"] = {{"type", "error"}, {"title", std::move(title)}};
      break;
    }
    // Still loading: error and toast both stay null, so nothing is shown yet.
    case CallbackState::Loading: break;
  }
  return out;
}

}  // namespace

// Fills the command table. The handlers share one pattern: read the parameters, refuse what is
// missing, run the form's check if there is one, then hand done to the service through an adapter.
// Each path must end in exactly one call of done, which is why the refusals return at once.
// Registering again under the same names replaces the handlers.
void registerAccountCommands(App& app, AppInitializer& initializer) {
  registerCloudCommand(app, initializer, "user.login", "Signs in with e-mail and password",
                       [](CloudServices& cloud, const Json& params, common::Completion<Json> done) {
                         auto email = stringParam(params, "email");
                         auto password = stringParam(params, "password");
                         // Refuses only absent or non-text values. An empty e-mail or password
                         // still goes on to the user store.
                         if (!email || !password) {
                           return done(common::Result<Json>::failure("email and password are required"));
                         }
                         cloud.users().login(*email, *password, answerWithUser(std::move(done)));
                       });

  registerCloudCommand(app, initializer, "user.register", "Creates an account and signs in",
                       [](CloudServices& cloud, const Json& params, common::Completion<Json> done) {
                         auto email = stringParam(params, "email");
                         auto password = stringParam(params, "password");
                         if (!email || !password) {
                           return done(common::Result<Json>::failure("email and password are required"));
                         }
                         // With the form's confirmation, the form's own checks come first.
                         if (auto confirmation = stringParam(params, "confirmPassword")) {
                           // The check runs only when a confirmation was sent. A caller that
                           // leaves it out goes straight to registerUser, with no form check made
                           // here.
                           if (auto checked = account::checkSignUpForm(*password, *confirmation); !checked.ok()) {
                             return done(common::Result<Json>(checkFailed(checked, signUpCheckKey(checked.errorMessage()))));
                           }
                         }
                         auto name = stringParam(params, "name");
                         // A form sends "" for a name field left blank. Resetting it makes that
                         // the same as no name at all.
                         if (name && name->empty()) name.reset();
                         cloud.users().registerUser(*email, *password, name, answerWithUser(std::move(done)));
                       });

  registerCloudCommand(app, initializer, "user.logout", "Signs out; every local record stays",
                       [](CloudServices& cloud, const Json&, common::Completion<Json> done) {
                         // The logout call takes no completion, so the answer is given as soon as
                         // it returns and reports no failure.
                         cloud.users().logout();
                         done(Json{{"success", true}});
                       });

  registerCloudCommand(app, initializer, "user.clearLoginError", "Clears the sign-in error text",
                       [](CloudServices& cloud, const Json&, common::Completion<Json> done) {
                         cloud.users().clearLoginError();
                         done(Json(nullptr));
                       });

  registerCloudCommand(app, initializer, "user.setShowAuthDialog", "Opens or closes the sign-in dialog",
                       [](CloudServices& cloud, const Json& params, common::Completion<Json> done) {
                         auto show = params.find("show");
                         // Only a real JSON boolean is accepted. Neither 1 nor "true" counts, and
                         // get<bool> below relies on this test.
                         if (show == params.end() || !show->is_boolean()) {
                           return done(common::Result<Json>::failure("show is required"));
                         }
                         cloud.users().setShowAuthDialog(show->get<bool>());
                         done(Json(nullptr));
                       });

  registerCloudCommand(app, initializer, "user.updateProfile", "Changes the display name or avatar",
                       [](CloudServices& cloud, const Json& params, common::Completion<Json> done) {
                         // A field that wasn't sent stays without a value, which keeps it distinct
                         // from one sent as "". A call that changes only the avatar therefore
                         // skips the name check.
                         account::ProfileUpdate update;
                         update.name = stringParam(params, "name");
                         update.avatar_url = stringParam(params, "avatar_url");
                         if (update.name) {
                           if (auto checked = account::checkNameForm(*update.name); !checked.ok()) {
                             return done(common::Result<Json>(profileCheckFailed(checked)));
                           }
                         }
                         cloud.users().updateProfile(update, answerWithSuccess(std::move(done)));
                       });

  registerCloudCommand(app, initializer, "profile.changePassword", "Sets a new password",
                       [](CloudServices& cloud, const Json& params, common::Completion<Json> done) {
                         auto password = stringParam(params, "newPassword");
                         auto confirmation = stringParam(params, "confirmPassword");
                         if (!password || !confirmation) {
                           return done(common::Result<Json>::failure("newPassword and confirmPassword are required"));
                         }
                         // The form is checked before anything goes out, so a mismatch is answered
                         // at once with its own key and makes no request.
                         if (auto checked = account::checkPasswordForm(*password, *confirmation); !checked.ok()) {
                           return done(common::Result<Json>(profileCheckFailed(checked)));
                         }
                         // The confirmation is passed along as well as the password, since the
                         // service's method takes both.
                         cloud.profile().changePassword(*password, *confirmation, answerWithSuccess(std::move(done)));
                       });

  registerCloudCommand(app, initializer, "profile.changeEmail", "Asks for a new e-mail address",
                       [](CloudServices& cloud, const Json& params, common::Completion<Json> done) {
                         auto email = stringParam(params, "newEmail");
                         if (!email) return done(common::Result<Json>::failure("newEmail is required"));
                         // The key in the answer is built from the check's code, just as for a
                         // name or password that fails its check.
                         if (auto checked = account::checkEmailForm(*email); !checked.ok()) {
                           return done(common::Result<Json>(profileCheckFailed(checked)));
                         }
                         cloud.profile().changeEmail(*email, answerWithSuccess(std::move(done)));
                       });

  registerCloudCommand(app, initializer, "user.clearProfileUpdateError", "Clears the profile update error text",
                       [](CloudServices& cloud, const Json&, common::Completion<Json> done) {
                         cloud.users().clearProfileUpdateError();
                         done(Json(nullptr));
                       });

  // Registered directly, not through registerCloudCommand, because it needs the UI store and not
  // the cloud services. It makes the same test for an open database itself.
  app.registerCommand("ui.openProfileSettings", "Shows the settings view at its Profile tab",
                      [&initializer](const Json&, common::Completion<Json> done) {
                        UIStore* ui = initializer.ui();
                        if (!ui) return done(common::Result<Json>::failure("The database is not open"));
                        // The tab is set before the view changes, so the settings view is already
                        // on its Profile tab when it appears.
                        ui->setSettingsTab("profile");
                        ui->navigateTo("settings");
                        done(Json(nullptr));
                      });

  registerCloudCommand(app, initializer, "auth.completeCallback",
                       "Completes an e-mail link: the outcome of the page showing it",
                       [](CloudServices& cloud, const Json& params, common::Completion<Json> done) {
                         // Either part may be missing and then counts as empty, so a link that
                         // carries its values in only one of them is still parsed.
                         const std::string query = stringParam(params, "query").value_or("");
                         const std::string fragment = stringParam(params, "fragment").value_or("");
                         account::AuthCallback& callback = cloud.authCallback();
                         // The completion captures the callback and the cloud services by
                         // reference and may run later, so both must still exist when it does.
                         callback.start(account::parseCallbackAddress(query, fragment),
                                        [&callback, &cloud, done = std::move(done)](common::Result<account::CallbackOutcome>) {
                                          // The result argument is left unnamed and unused. The
                                          // answer is built from the callback object, which holds
                                          // the outcome and also the address fields the outcome
                                          // lacks.
                                          Json out = callbackOutcomeJson(callback);
                                          // The reset form names its account, for the browser's password manager.
                                          const auto& user = cloud.users().currentUser();
                                          // The address is added only when a recovery has left a
                                          // signed-in user. In the other cases the answer has no
                                          // "email" field at all, so the reader must allow for its
                                          // absence.
                                          if (out["state"] == "recovery" && user && cloud.users().isAuthenticated()) {
                                            out["email"] = user->email;
                                          }
                                          done(std::move(out));
                                        });
                       });

  registerCloudCommand(app, initializer, "auth.resetPassword",
                       "Sets the new password of a password-reset link",
                       [](CloudServices& cloud, const Json& params, common::Completion<Json> done) {
                         auto password = stringParam(params, "password");
                         auto confirmation = stringParam(params, "confirmPassword");
                         if (!password || !confirmation) {
                           return done(common::Result<Json>::failure("password and confirmPassword are required"));
                         }
                         if (auto checked = account::checkResetPasswordForm(*password, *confirmation); !checked.ok()) {
                           // The message is compared with the constant the check itself uses.
                           // Whatever isn't the too-short message is taken as the two passwords
                           // differing.
                           return done(common::Result<Json>(checkFailed(
                               checked, checked.errorMessage() == account::kResetPasswordTooShort
                                            ? "authCallback.passwordTooShort"
                                            : "authCallback.passwordsDiffer")));
                         }
                         // Copied before the request starts, so the answer carries the redirect of
                         // the link in force at the time of the call, even if another callback is
                         // started meanwhile.
                         const std::string redirectTo = cloud.authCallback().address().redirectTo;
                         // The completions are nested: answerWithSuccess turns the status into
                         // JSON and adds the error key, then the inner lambda passes an error
                         // through unchanged or replaces the plain success with one that includes
                         // the redirect.
                         cloud.profile().changePassword(
                             *password, *confirmation,
                             answerWithSuccess([redirectTo, done = std::move(done)](common::Result<Json> result) {
                               if (!result.ok()) return done(std::move(result));
                               done(Json{{"success", true}, {"redirectTo", redirectTo}});
                             }));
                       });

  registerCloudCommand(app, initializer, "sync.status", "Pending and failed items, connection state",
                       [](CloudServices& cloud, const Json&, common::Completion<Json> done) {
                         // The engine knows the queue and the user store knows the sign-in, so the
                         // two are combined here on each poll.
                         done(sync::statusForInterface(cloud.engine().status(), cloud.users().isAuthenticated()));
                       });

  registerCloudCommand(app, initializer, "sync.recentItems", "The newest sync queue items",
                       [](CloudServices& cloud, const Json& params, common::Completion<Json> done) {
                         // Used when no limit is sent. A limit that is sent but unusable is
                         // refused and doesn't fall back to this.
                         std::size_t limit = 25;
                         if (auto found = params.find("limit"); found != params.end()) {
                           // Parsed JSON stores 5 as unsigned, but -1 as signed and 2.5 as a
                           // float, so the type test refuses both of the latter before get is
                           // called. Zero is unsigned and needs its own test. There is no upper
                           // bound here.
                           if (!found->is_number_unsigned() || found->get<std::size_t>() == 0) {
                             return done(common::Result<Json>::failure("limit must be a positive integer"));
                           }
                           limit = found->get<std::size_t>();
                         }
                         auto items = cloud.engine().recentItems(limit);
                         // Reading the queue can fail, so the error is passed on before value() is
                         // touched.
                         if (!items.ok()) return done(common::Result<Json>(items.error()));
                         done(sync::toJson(items.value()));
                       });
}

}  // namespace penlore::workspace
