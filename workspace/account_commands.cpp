// The bridge methods of the account and of sync: the user store's operations, the profile
// service, and the sync status the account menu and the sidebar poll. Passwords arrive in the
// parameters of user.login, user.register and profile.changePassword and go nowhere but the
// backend client.

#include <nlohmann/json.hpp>

#include "account/profile_service.h"
#include "account/user_store.h"
#include "sync/sync_engine.h"
#include "sync/sync_status.h"
#include "workspace/app.h"
#include "workspace/cloud_services.h"
#include "workspace/commands.h"
#include "workspace/initializer.h"

namespace penlore::workspace {

namespace {

std::optional<std::string> stringParam(const Json& params, const char* name) {
  auto found = params.find(name);
  if (found == params.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Registers a method that needs the backend side of the process (there once the database is open).
void registerCloudCommand(App& app, AppInitializer& initializer, std::string name, std::string summary,
                          std::function<void(CloudServices&, const Json&, common::Completion<Json>)> run) {
  app.registerCommand(std::move(name), std::move(summary),
                      [&initializer, run = std::move(run)](const Json& params, common::Completion<Json> done) {
                        CloudServices* cloud = initializer.cloud();
                        if (!cloud) return done(common::Result<Json>::failure("The database is not open"));
                        run(*cloud, params, std::move(done));
                      });
}

// Completes a sign-in or sign-up with the user record, or with the error text.
common::Completion<account::AuthResult> answerWithUser(common::Completion<Json> done) {
  return [done = std::move(done)](common::Result<account::AuthResult> result) {
    if (!result.ok()) return done(common::Result<Json>(result.error()));
    done(Json{{"user", account::userToJson(result->user)}, {"isNewUser", result->isNewUser}});
  };
}

// Completes a profile operation with {"success":true}, or with its error code as the message and,
// for the known codes, the key of its text (a server's own text is shown as received).
common::Completion<void> answerWithSuccess(common::Completion<Json> done) {
  return [done = std::move(done)](common::Status status) {
    if (!status.ok()) {
      common::Error error = status.error();
      if (account::profileErrorText(error.message) != error.message) error.key = "settings.profile.errors." + error.message;
      return done(common::Result<Json>(std::move(error)));
    }
    done(Json{{"success", true}});
  };
}

}  // namespace

void registerAccountCommands(App& app, AppInitializer& initializer) {
  registerCloudCommand(app, initializer, "user.login", "Signs in with e-mail and password",
                       [](CloudServices& cloud, const Json& params, common::Completion<Json> done) {
                         auto email = stringParam(params, "email");
                         auto password = stringParam(params, "password");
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
                         auto name = stringParam(params, "name");
                         if (name && name->empty()) name.reset();
                         cloud.users().registerUser(*email, *password, name, answerWithUser(std::move(done)));
                       });

  registerCloudCommand(app, initializer, "user.logout", "Signs out; every local record stays",
                       [](CloudServices& cloud, const Json&, common::Completion<Json> done) {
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
                         if (show == params.end() || !show->is_boolean()) {
                           return done(common::Result<Json>::failure("show is required"));
                         }
                         cloud.users().setShowAuthDialog(show->get<bool>());
                         done(Json(nullptr));
                       });

  registerCloudCommand(app, initializer, "user.updateProfile", "Changes the display name or avatar",
                       [](CloudServices& cloud, const Json& params, common::Completion<Json> done) {
                         account::ProfileUpdate update;
                         update.name = stringParam(params, "name");
                         update.avatar_url = stringParam(params, "avatar_url");
                         cloud.users().updateProfile(update, answerWithSuccess(std::move(done)));
                       });

  registerCloudCommand(app, initializer, "profile.changePassword", "Sets a new password",
                       [](CloudServices& cloud, const Json& params, common::Completion<Json> done) {
                         auto password = stringParam(params, "newPassword");
                         auto confirmation = stringParam(params, "confirmPassword");
                         if (!password || !confirmation) {
                           return done(common::Result<Json>::failure("newPassword and confirmPassword are required"));
                         }
                         cloud.profile().changePassword(*password, *confirmation, answerWithSuccess(std::move(done)));
                       });

  registerCloudCommand(app, initializer, "profile.changeEmail", "Asks for a new e-mail address",
                       [](CloudServices& cloud, const Json& params, common::Completion<Json> done) {
                         auto email = stringParam(params, "newEmail");
                         if (!email) return done(common::Result<Json>::failure("newEmail is required"));
                         cloud.profile().changeEmail(*email, answerWithSuccess(std::move(done)));
                       });

  registerCloudCommand(app, initializer, "sync.status", "Pending and failed items, connection state",
                       [](CloudServices& cloud, const Json&, common::Completion<Json> done) {
                         done(sync::statusForInterface(cloud.engine().status(), cloud.users().isAuthenticated()));
                       });

  registerCloudCommand(app, initializer, "sync.recentItems", "The newest sync queue items",
                       [](CloudServices& cloud, const Json& params, common::Completion<Json> done) {
                         std::size_t limit = 25;
                         if (auto found = params.find("limit"); found != params.end()) {
                           if (!found->is_number_unsigned() || found->get<std::size_t>() == 0) {
                             return done(common::Result<Json>::failure("limit must be a positive integer"));
                           }
                           limit = found->get<std::size_t>();
                         }
                         auto items = cloud.engine().recentItems(limit);
                         if (!items.ok()) return done(common::Result<Json>(items.error()));
                         done(sync::toJson(items.value()));
                       });
}

}  // namespace penlore::workspace
