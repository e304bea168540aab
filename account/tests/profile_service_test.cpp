// Name, password and e-mail changes: the checks made before contacting the backend, the time
// limit, the `profiles` row, and the current user kept up to date.

#include <gtest/gtest.h>

#include "account/tests/account_fixture.h"
#include "common/log.h"

namespace penlore::account {
namespace {

using testing::AccountFixture;

// These tests run profile changes on the service itself or through the store's updateProfile,
// which adds the progress flag and error text. The signedIn helper registers an account and then
// empties the backend's request log, so later counts cover the operation under test. Results are
// read from four places that must agree: the completion, the store, the cached user and the fake
// backend's records. Work finishes when the manual clock is run or advanced, so a test can also
// look at the state halfway through a call.
class ProfileServiceTest : public AccountFixture {
 protected:
  ProfileService& signedIn() {
    signedInEarlier("ada@example.com");
    backend_.requests.clear();
    return *m().profile;
  }
  std::optional<common::Status> call(const std::function<void(common::Completion<void>)>& start) {
    return run<void>(start);
  }
};

TEST_F(ProfileServiceTest, AnonymousUserIsRefusedEverywhere) {
  auto& m = start();
  m.users->initializeUser();
  clock_.runPending();
  const std::function<void(common::Completion<void>)> calls[] = {
      [&](auto done) { m.profile->updateUserProfile({std::string("X"), std::nullopt}, done); },
      [&](auto done) { m.profile->changePassword("long enough", "long enough", done); },
      [&](auto done) { m.profile->changeEmail("a@b.c", done); },
  };
  for (const auto& c : calls) {
    auto got = call(c);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->errorMessage(), "notAuthenticated");
  }
  EXPECT_TRUE(backend_.requests.empty());
  EXPECT_EQ(profileErrorText("notAuthenticated"), "You must be logged in to update your profile.");
}

TEST_F(ProfileServiceTest, PasswordChecksComeBeforeTheBackend) {
  auto& profile = signedIn();
  // Seven characters fail on strength although both entries match; eight characters reach the
  // comparison and fail there when the last digit differs.
  struct Case {
    const char* password;
    const char* confirmation;
    const char* error;  // nullptr: accepted and sent
  } cases[] = {
      {"1234567", "1234567", "weakPassword"},
      {"12345678", "12345679", "passwordMismatch"},
      {"12345678", "12345678", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    // The log runs on across the cases, so each one compares with the count taken just before it:
    // unchanged for a refusal, one more for an accepted password.
    const std::size_t before = backend_.count("PUT /auth/v1/user");
    auto got = call([&](auto done) { profile.changePassword(c.password, c.confirmation, done); });
    ASSERT_TRUE(got);
    if (c.error) {
      EXPECT_EQ(got->errorMessage(), c.error);
      EXPECT_EQ(backend_.count("PUT /auth/v1/user"), before);
    } else {
      EXPECT_TRUE(got->ok());
      EXPECT_EQ(backend_.count("PUT /auth/v1/user"), before + 1);
      EXPECT_EQ(backend_.accounts["ada@example.com"].password, "12345678");
    }
  }
  EXPECT_EQ(profileErrorText("weakPassword"), "Password must be at least 8 characters.");
  EXPECT_EQ(profileErrorText("passwordMismatch"), "New passwords do not match.");
}

TEST_F(ProfileServiceTest, EmailAddressRule) {
  struct Case {
    const char* address;
    bool valid;
  } cases[] = {
      {"a@b.c", true},         {"writer@example.com", true}, {"a@b.c.d", true},
      {"a@bc", false},         {"a@.c", false},              {"a@b.", false},
      {"@b.c", false},         {"a b@c.d", false},           {"a@b@c.d", false},
      {"a@b.c\xC2\xA0", false}, {"", false},                  {"a@b .c", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidEmailAddress(c.address), c.valid) << c.address;
}

// The dialogs' checks, in their order: what is empty or blank first, then the pairing.
TEST(ProfileFormsTest, ChecksBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    // Filled in while the table is built: the form checks are plain functions that need no machine
    // or backend. The password form leaves length aside, so "abc" against "abd" reports the
    // mismatch, whereas the reset form tests length first.
    common::Status got;
    const char* error;  // null: passes
  } cases[] = {
      {"empty name", checkNameForm(""), "updateFailed"},
      {"name of spaces", checkNameForm(" \t\xC2\xA0 "), "updateFailed"},
      {"name with surrounding spaces", checkNameForm("  Ann  "), nullptr},
      {"empty new password", checkPasswordForm("", "abcdefgh"), "updateFailed"},
      {"empty confirmation", checkPasswordForm("abcdefgh", ""), "updateFailed"},
      {"short and different", checkPasswordForm("abc", "abd"), "passwordMismatch"},
      {"same short passwords", checkPasswordForm("abc", "abc"), nullptr},  // the strength check follows
      {"empty address", checkEmailForm(""), "updateFailed"},
      {"any address", checkEmailForm("not-checked-here"), nullptr},
      {"reset: 7 characters", checkResetPasswordForm("1234567", "1234567"), kResetPasswordTooShort},
      {"reset: 8 characters, different", checkResetPasswordForm("12345678", "12345679"), kResetPasswordsDiffer},
      {"reset: 8 characters", checkResetPasswordForm("12345678", "12345678"), nullptr},
  };
  for (const auto& c : cases) {
    // The message is read only from a failure. A check that passes unexpectedly yields "" here,
    // which differs from the expected code and fails under the case's name.
    if (c.error) EXPECT_EQ(c.got.ok() ? "" : c.got.errorMessage(), c.error) << c.name;
    else EXPECT_TRUE(c.got.ok()) << c.name << ": " << c.got.errorMessage();
  }
}

TEST_F(ProfileServiceTest, EmailChangeShowsTheNewAddressAtOnce) {
  auto& profile = signedIn();
  // "ada@example" has no dot after the at sign, so it is refused before any request is made.
  auto refused = call([&](auto done) { profile.changeEmail("ada@example", done); });
  EXPECT_EQ(refused->errorMessage(), "invalidEmail");
  EXPECT_TRUE(backend_.requests.empty());

  common::LogCapture log;
  auto got = call([&](auto done) { profile.changeEmail("ada@new.example", done); });
  ASSERT_TRUE(got && got->ok()) << got->errorMessage();
  // The new address must reach both the store's user and the cached one, which are separate
  // copies.
  EXPECT_EQ(m().users->currentUser()->email, "ada@new.example");
  EXPECT_EQ(m().auth->cachedUser()->email, "ada@new.example");
  EXPECT_TRUE(log.contains("[ProfileService] changeEmail from: ada@example.com to: ada@new.example"));
  EXPECT_TRUE(log.contains("[ProfileService] Email changed successfully to: ada@new.example"));

  // A second account already holds the requested address, so the refusal comes from the backend.
  // Its own text reaches the caller unchanged instead of an error code.
  backend_.accounts["bo@example.com"] = {"bbbbbbbb-0000-4000-8000-000000000001", "bo@example.com", "x", ""};
  auto taken = call([&](auto done) { profile.changeEmail("bo@example.com", done); });
  EXPECT_EQ(taken->errorMessage(), "A user with this email address has already been registered");
}

TEST_F(ProfileServiceTest, NameChangeUpdatesMetadataRowStoreAndCache) {
  auto& profile = signedIn();
  std::vector<store::Observable::Fields> notes;
  // Observing starts after the sign-in, so the first recorded notification belongs to the profile
  // update.
  m().users->observe([&](const auto& fields) { notes.push_back(fields); });
  auto got = run<void>([&](auto done) { m().users->updateProfile({std::string("  Ada King  "), std::nullopt}, done); });
  ASSERT_TRUE(got && got->ok()) << got->errorMessage();
  EXPECT_EQ(m().users->currentUser()->name, "  Ada King  ");  // stored as entered
  EXPECT_EQ(m().auth->cachedUser()->name, "  Ada King  ");
  EXPECT_EQ(backend_.accounts["ada@example.com"].name, "  Ada King  ");
  ASSERT_EQ(backend_.profileUpdates.size(), 1u);
  EXPECT_EQ(backend_.profileUpdates[0]["name"], "  Ada King  ");
  EXPECT_TRUE(backend_.profileUpdates[0].contains("updated_at"));
  // An avatar that was not given is left out of the row update altogether, so the update does not
  // touch the stored one.
  EXPECT_FALSE(backend_.profileUpdates[0].contains("avatar_url"));
  EXPECT_FALSE(m().users->isUpdatingProfile());
  EXPECT_FALSE(m().users->profileUpdateError());
  ASSERT_FALSE(notes.empty());
  // The first notification names the progress flag alone; the changed user is announced later,
  // once the backend has answered.
  EXPECT_EQ(notes.front(), store::Observable::Fields{"isUpdatingProfile"});
  (void)profile;
}

TEST_F(ProfileServiceTest, FailedProfileRowOnlyLogs) {
  auto& profile = signedIn();
  // Only the profiles row fails here. The account update has gone through by then, so the caller
  // still gets success and the row's failure goes to the log.
  backend_.profileStatus = 500;
  common::LogCapture log;
  auto got = call([&](auto done) { profile.updateUserProfile({std::string("Ada"), std::nullopt}, done); });
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->ok());
  EXPECT_TRUE(log.contains("[Auth] Error updating profile table: profiles unavailable"));
  EXPECT_TRUE(log.contains("[ProfileService] Profile updated successfully"));
}

TEST_F(ProfileServiceTest, SilentBackendFailsAfterFiveSecondsAndChecksTheConnection) {
  auto& profile = signedIn();
  backend_.silent = true;
  common::LogCapture log;
  std::optional<common::Status> got;
  // Started without the run helper, because the test needs to see the progress flag while the call
  // is still open.
  m().users->updateProfile({std::string("Ada"), std::nullopt}, [&](auto s) { got.emplace(s); });
  EXPECT_TRUE(m().users->isUpdatingProfile());
  clock_.advance(4999);
  EXPECT_FALSE(got);
  // Counted at 4999 ms, with the call still pending, so the one extra health request found
  // afterwards was set off by the time-out itself.
  const std::size_t probes = backend_.count("GET /auth/v1/health");
  clock_.advance(1);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->errorMessage(), "updateFailed");
  EXPECT_EQ(m().users->profileUpdateError().value_or(""), "updateFailed");
  EXPECT_FALSE(m().users->isUpdatingProfile());
  EXPECT_TRUE(log.contains("[ProfileService] Error updating profile: update-profile timed out after 5000ms"));
  EXPECT_EQ(backend_.count("GET /auth/v1/health"), probes + 1);
  // The error text outlives the failed call and stays in the store until it is cleared.
  m().users->clearProfileUpdateError();
  EXPECT_FALSE(m().users->profileUpdateError());

  std::optional<common::Status> password;
  // The backend is still silent, and this second call gets a full 5000 ms of its own, counted from
  // its start and not from the earlier call.
  profile.changePassword("12345678", "12345678", [&](auto s) { password.emplace(s); });
  clock_.advance(5000);
  ASSERT_TRUE(password);
  EXPECT_EQ(password->errorMessage(), "updateFailed");
  EXPECT_EQ(profileErrorText("updateFailed"), "Failed to update profile. Please try again.");
}

}  // namespace
}  // namespace penlore::account
