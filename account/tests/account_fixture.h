#pragma once
// One machine for the account tests: its key/value file in a fresh directory, the real backend
// client over FakeAuthBackend, the connection monitor, the auth service and the user store, all
// on the manual clock.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "account/auth_service.h"
#include "account/profile_service.h"
#include "account/tests/fake_auth_backend.h"
#include "account/user_store.h"
#include "common/key_value_store.h"
#include "sync/backend_client.h"
#include "sync/connection_health.h"

namespace penlore::account::testing {

class AccountFixture : public ::testing::Test {
 protected:
  AccountFixture() {
    dir_ = std::filesystem::temp_directory_path() /
           ("penlore-account-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  ~AccountFixture() override {
    machine_.reset();
    std::filesystem::remove_all(dir_);
  }

  struct Machine {
    std::unique_ptr<common::KeyValueStore> storage;
    std::unique_ptr<sync::BackendClient> client;
    std::unique_ptr<sync::ConnectionHealth> health;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<UserStore> users;
    std::unique_ptr<ProfileService> profile;
  };

  // (Re)starts the machine on the same storage file, as a restart of the program would.
  Machine& start(bool configured = true) {
    machine_.reset();
    machine_ = std::make_unique<Machine>();
    Machine& m = *machine_;
    m.storage = std::make_unique<common::KeyValueStore>(storageFile());
    sync::BackendConfig config;
    if (configured) config = {"http://backend.test", "sb_publishable_test"};
    m.client = std::make_unique<sync::BackendClient>(clock_, backend_, *m.storage, config);
    auto* client = m.client.get();
    m.health = std::make_unique<sync::ConnectionHealth>(
        clock_, configured, [client](common::Completion<void> done) { client->probeAuthService(std::move(done)); });
    m.auth = std::make_unique<AuthService>(clock_, *m.storage, m.client.get(), *m.health);
    m.users = std::make_unique<UserStore>(*m.auth);
    m.profile = std::make_unique<ProfileService>(*m.auth, *m.users);
    return m;
  }

  std::filesystem::path storageFile() const { return dir_ / "config" / "local-storage.json"; }

  // Adds an account to the backend and leaves this machine signed in to it with a stored
  // session and cached user, as after an earlier run.
  void signedInEarlier(const std::string& email, const std::string& password = "secret-pass") {
    Machine& m = start();
    m.users->initializeUser();
    clock_.runPending();
    if (!backend_.accounts.count(email)) {
      std::optional<common::Result<AuthResult>> got;
      m.users->registerUser(email, password, std::string("Ada"), [&](auto r) { got.emplace(r); });
      clock_.runPending();
      ASSERT_TRUE(got && got->ok());
    }
  }

  template <typename T>
  std::optional<common::Result<T>> run(const std::function<void(common::Completion<T>)>& start) {
    std::optional<common::Result<T>> got;
    start([&](common::Result<T> r) { got.emplace(std::move(r)); });
    clock_.runPending();
    return got;
  }

  Machine& m() { return *machine_; }

  common::ManualScheduler clock_;
  FakeAuthBackend backend_{clock_};
  std::filesystem::path dir_;
  std::unique_ptr<Machine> machine_;
};

}  // namespace penlore::account::testing
