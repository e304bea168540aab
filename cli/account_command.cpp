// penlore-cli account register|login|logout|status|sync: the signed-in user of this machine, on
// the same data and configuration directories as the application (XDG_DATA_HOME and
// XDG_CONFIG_HOME choose the machine; PENLORE_BACKEND_URL and PENLORE_BACKEND_KEY the backend).
// Sign-in and registration run the application's user-change procedure: the local data is
// linked to the account, then a full sync runs. Passwords are read from standard input only.

#include <nlohmann/json.hpp>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>

#include "account/profile_service.h"
#include "account/user_store.h"
#include "cli/commands.h"
#include "cli/io.h"
#include "cli/real_time_loop.h"
#include "common/key_value_store.h"
#include "common/paths.h"
#include "store/database.h"
#include "store/sync_queue.h"
#include "sync/backend_config.h"
#include "sync/sync_engine.h"
#include "workspace/cloud_services.h"
#include "workspace/user_change.h"

namespace penlore::cli {

namespace {

using Json = nlohmann::json;

std::optional<std::string> option(const Args& args, const std::string& name) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == name) return args[i + 1];
  }
  return std::nullopt;
}

}  // namespace

int runAccount(const Args& args) {
  if (args.empty()) return fail("usage: account register|login|logout|status|sync [--email E] [--name N]");
  const std::string action = args[0];
  if (action != "register" && action != "login" && action != "logout" && action != "status" &&
      action != "sync") {
    return fail("Unknown account action: " + action);
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--password") return fail("Passwords are read from standard input, never from the command line");
  }
  const auto email = option(args, "--email");
  const auto name = option(args, "--name");
  std::string password, confirmation;
  if (action == "register" || action == "login") {
    if (!email || email->empty()) return fail("--email is required");
    if (!std::getline(std::cin, password)) return fail("No password on standard input");
    if (!std::getline(std::cin, confirmation)) confirmation = password;
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (!confirmation.empty() && confirmation.back() == '\r') confirmation.pop_back();
    if (action == "register") {
      if (auto checked = account::checkSignUpForm(password, confirmation); !checked.ok()) {
        return fail(checked.errorMessage());
      }
    }
  }

  RealTimeLoop loop;
  common::KeyValueStore storage(common::keyValueStoreFile());
  auto opened = store::Database::open(common::dataDirectory(), loop.clock);
  if (!opened) return fail("Cannot open the local database: " + opened.errorMessage());
  std::unique_ptr<store::Database> database = std::move(opened).value();
  store::SyncQueue queue(*database, loop.clock, &storage);
  workspace::CloudServicesOptions options;
  options.watchNetwork = false;
  workspace::CloudServices cloud(loop.clock, storage, *database, queue, options);
  cloud.engine().start();
  account::UserStore& users = cloud.users();
  sync::SyncEngine& engine = cloud.engine();

  workspace::UserChangeHooks hooks = cloud.userChangeHooks();
  std::string toastText;
  hooks.errorToast = [&toastText](const std::string&, const std::string& text) { toastText = text; };
  workspace::UserChangeProcedure procedure(loop.clock, cloud.health(), std::move(hooks));

  auto currentId = [&users]() -> std::optional<std::string> {
    if (!users.currentUser()) return std::nullopt;
    return users.currentUser()->id;
  };

  // Who is this machine's user, as at start-up.
  bool resolved = false;
  users.initializeUser([&] { resolved = true; });
  if (!loop.runUntil(resolved)) return fail("The user could not be resolved in time");

  // The first user of this run: for a signed-in user of `sync`, the initial full sync.
  bool settled = action != "sync";
  if (action == "sync") {
    if (!users.isAuthenticated()) return fail("Not signed in");
    procedure.userChanged(currentId(), [&] { settled = true; });
  } else if (action == "register" || action == "login") {
    // The present user first, so that the sign-in is a change from it.
    procedure.userChanged(currentId(), [&] { settled = true; });
  }
  if (!loop.runUntil(settled)) return fail("Sync did not finish in time");
  if (!toastText.empty()) return fail(toastText);

  if (action == "register" || action == "login") {
    std::optional<common::Result<account::AuthResult>> answer;
    bool answered = false;
    auto done = [&answer, &answered](common::Result<account::AuthResult> result) {
      answer.emplace(std::move(result));
      answered = true;
    };
    if (action == "register") {
      users.registerUser(*email, password, name && !name->empty() ? name : std::nullopt, done);
    } else {
      users.login(*email, password, done);
    }
    if (!loop.runUntil(answered, std::chrono::seconds(30))) return fail("No answer from the backend");
    if (!answer->ok()) return fail(answer->errorMessage());
    bool linked = false;
    procedure.userChanged(currentId(), [&] { linked = true; });
    if (!loop.runUntil(linked)) return fail("Linking did not finish in time");
  } else if (action == "logout") {
    bool told = false;
    users.logout([&] { told = true; });
    loop.runUntil(told, std::chrono::seconds(10));
  }

  // Let the last queued writes reach the queue before reporting.
  (void)queue.flush();
  Json out = {{"user", users.currentUser() ? account::userToJson(*users.currentUser()) : Json(nullptr)},
              {"isAuthenticated", users.isAuthenticated()},
              {"backendConfigured", cloud.configured()},
              {"sync", sync::toJson(engine.status())}};
  const int written = writeStandardOutput(out.dump(2) + "\n");
  engine.stop();
  return written;
}

}  // namespace penlore::cli
