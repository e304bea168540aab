// Sign-in, registration and sign-out through the user store, and the cached user record.

#include <gtest/gtest.h>

#include "account/tests/account_fixture.h"
#include "common/log.h"

namespace penlore::account {
namespace {

using testing::AccountFixture;

class UserStoreTest : public AccountFixture {
 protected:
  // Brings the machine up with no account signed in. The pending work is run before returning, so
  // tests begin with initialization behind them.
  UserStore& anonymousMachine() {
    auto& m = start();
    m.users->initializeUser();
    clock_.runPending();
    return *m.users;
  }
  // One notification can name several fields, so tests ask whether a field is among them instead
  // of comparing the whole list.
  static bool has(const store::Observable::Fields& fields, const std::string& name) {
    return std::find(fields.begin(), fields.end(), name) != fields.end();
  }
};

// The account is put straight into the backend, so this covers signing in without any registration
// before it.
TEST_F(UserStoreTest, LoginSignsInAndCaches) {
  backend_.accounts["ada@example.com"] = {"aaaaaaaa-0000-4000-8000-000000000001", "ada@example.com",
                                          "secret-pass", "Ada"};
  auto& users = anonymousMachine();
  std::vector<store::Observable::Fields> notes;
  users.observe([&](const auto& fields) { notes.push_back(fields); });
  common::LogCapture log;
  users.login("ada@example.com", "secret-pass", [](auto) {});
  // The answer is only posted on the scheduler, so the flag can be seen raised here and must be
  // down again after runPending().
  EXPECT_TRUE(users.isLoggingIn());
  clock_.runPending();
  EXPECT_FALSE(users.isLoggingIn());
  EXPECT_TRUE(users.isAuthenticated());
  EXPECT_FALSE(users.isAnonymous());
  EXPECT_EQ(users.currentUser()->id, "aaaaaaaa-0000-4000-8000-000000000001");
  EXPECT_EQ(m().auth->cachedUser()->email, "ada@example.com");
  EXPECT_TRUE(log.contains("[UserStore] User logged in: ada@example.com"));
  ASSERT_FALSE(notes.empty());
  // The busy flag opens and closes the series of notifications: raised before the request, dropped
  // as the last change.
  EXPECT_TRUE(has(notes.front(), "isLoggingIn"));
  EXPECT_TRUE(has(notes.back(), "isLoggingIn"));
}

// The address has no account in any case; the backend gives an unknown address and a wrong
// password the same answer, which stands in for the first case.
TEST_F(UserStoreTest, FailedSignInsKeepTheServerTextOrTheDefault) {
  struct Case {
    const char* name;
    bool offlineBackend;
    bool configured;
    const char* expected;
  } cases[] = {
      {"wrong password", false, true, "Invalid login credentials"},
      {"no backend", false, false, "Supabase not configured"},
      {"unreachable", true, true, "Could not connect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Back online before each start, so the switch left by the case before cannot disturb
    // initialization; it is set for this case only once that has finished.
    backend_.offline = false;
    auto& m = start(c.configured);
    m.users->initializeUser();
    clock_.runPending();
    backend_.offline = c.offlineBackend;
    auto got = run<AuthResult>([&](auto done) { m.users->login("nobody@example.com", "x", done); });
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->ok());
    EXPECT_EQ(m.users->loginError().value_or(""), c.expected);
    EXPECT_FALSE(m.users->isLoggingIn());
    // A failed sign-in must leave the anonymous user in place.
    EXPECT_TRUE(m.users->isAnonymous());
    m.users->clearLoginError();
    EXPECT_FALSE(m.users->loginError());
  }
}

// The sign-up reply already holds a session, so no separate sign-in follows. The password has six
// characters, exactly the least the backend takes.
TEST_F(UserStoreTest, RegistrationCountsAsSignedInAtOnce) {
  auto& users = anonymousMachine();
  auto got = run<AuthResult>([&](auto done) {
    users.registerUser("new@example.com", "123456", std::nullopt, done);
  });
  ASSERT_TRUE(got && got->ok());
  EXPECT_TRUE(got->value().isNewUser);
  EXPECT_TRUE(users.isAuthenticated());
  EXPECT_EQ(users.currentUser()->name, "new");
  auto again = run<AuthResult>([&](auto done) {
    users.registerUser("new@example.com", "123456", std::nullopt, done);
  });
  // The second attempt meets the account made by the first, and the server's text ends up in the
  // store.
  EXPECT_EQ(users.loginError().value_or(""), "User already registered");
}

// Five characters fail and six pass. The accented password has five characters but ten bytes in
// UTF-8, so a check on bytes would let it through.
TEST_F(UserStoreTest, SignUpFormChecksBeforeSending) {
  struct Case {
    const char* password;
    const char* confirmation;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"12345", "12345", "Password must be at least 6 characters"},
      {"123456", "123456", nullptr},
      {"123456", "123457", "Passwords do not match"},
      {"ééééé", "ééééé", "Password must be at least 6 characters"},  // characters, not bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    auto checked = checkSignUpForm(c.password, c.confirmation);
    if (c.error) {
      ASSERT_FALSE(checked.ok());
      EXPECT_EQ(checked.errorMessage(), c.error);
    } else {
      EXPECT_TRUE(checked.ok());
    }
  }
}

TEST_F(UserStoreTest, LogoutRevertsToTheStoredAnonymousIdEvenOffline) {
  signedInEarlier("ada@example.com");
  auto& users = *m().users;
  ASSERT_TRUE(users.isAuthenticated());
  // Read before signing out, to prove that the same anonymous id comes back and not a newly made
  // one.
  const std::string anonymous = m().auth->anonymousUserId();
  backend_.offline = true;
  common::LogCapture log;
  users.logout();
  // Checked before the scheduler runs: the user, the cached record and the session are gone at
  // once, without waiting for the server.
  EXPECT_TRUE(users.isAnonymous());
  EXPECT_FALSE(users.isAuthenticated());
  EXPECT_EQ(users.currentUser()->id, anonymous);
  EXPECT_FALSE(m().auth->cachedUser());
  EXPECT_FALSE(m().client->session());
  clock_.runPending();
  EXPECT_TRUE(log.contains("[UserStore] User logged out, reverted to anonymous"));
  EXPECT_TRUE(log.contains("[Auth] User logged out"));
  // The server could not be told; that is logged and changes nothing here.
  EXPECT_TRUE(log.contains("[Auth] Error signing out from Supabase: Could not connect"));
}

TEST_F(UserStoreTest, StoreJsonCarriesTheNamedFields) {
  auto& users = anonymousMachine();
  users.setShowAuthDialog(true);
  auto json = users.toJson({"showAuthDialog", "currentUser", "loginError"});
  EXPECT_EQ(json["showAuthDialog"], true);
  EXPECT_EQ(json["currentUser"]["name"], "Guest");
  // A requested field without a value is written as null, not left out, so three names give three
  // keys.
  EXPECT_TRUE(json["loginError"].is_null());
  EXPECT_EQ(json.size(), 3u);
}

// The times carry milliseconds, the finest step the text form holds, so the record compares equal
// after the round trip. The bad texts cover broken JSON, JSON that is not an object, and an id
// that is missing, empty or a number.
TEST(CachedUser, ReadsBackOrReadsAsNone) {
  User user{"aaaaaaaa-0000-4000-8000-000000000001", "ada@example.com", "Ada",
            std::string("https://example.com/a.png"), 1'700'000'000'123, 1'700'000'500'000};
  auto back = userFromText(userToText(user));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, user);
  EXPECT_EQ(userToJson(user)["createdAt"], "2023-11-14T22:13:20.123Z");

  for (const char* bad : {"", "not json", "{", "[]", "42", "{\"email\":\"x\"}", "{\"id\":\"\"}",
                          "{\"id\":7}"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(userFromText(bad));
  }
}

// In "@example.com" nothing stands before the at sign, so it ends at "User" just like an empty
// address. The unreadable creation date falls back to the passed time, 5000.
TEST(CachedUser, AccountNames) {
  struct Case {
    const char* email;
    const char* metadataName;
    const char* expected;
  } cases[] = {
      {"ada@example.com", "Ada L.", "Ada L."},
      {"ada@example.com", "", "ada"},
      {"", "", "User"},
      {"@example.com", "", "User"},
  };
  for (const auto& c : cases) {
    sync::AuthUser account;
    account.id = "x";
    account.email = c.email;
    account.name = c.metadataName;
    account.createdAt = "not a date";
    User user = userFromAccount(account, 5000);
    EXPECT_EQ(user.name, c.expected) << c.email;
    EXPECT_EQ(user.createdAt, 5000);
  }
}

// 23:13:20 at +01:00 is 22:13:20 UTC, the same second as the first text but without its 123 ms.
TEST(IsoTime, RoundTripsAndRejects) {
  EXPECT_EQ(parseIsoTime("2023-11-14T22:13:20.123Z"), 1'700'000'000'123);
  EXPECT_EQ(parseIsoTime("2023-11-14T23:13:20+01:00"), 1'700'000'000'000);
  EXPECT_EQ(formatIsoTime(0), "1970-01-01T00:00:00.000Z");
  EXPECT_FALSE(parseIsoTime("yesterday"));
  EXPECT_FALSE(parseIsoTime(""));
}

}  // namespace
}  // namespace penlore::account
