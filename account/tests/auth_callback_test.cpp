// The callback page's reading of its address, the safe redirect path, and its outcomes on the
// manual clock: a confirmation link signs in, a recovery link leads to the reset form as that
// account, an existing session counts as already confirmed, and 5000 ms without either is an error.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "account/auth_callback.h"
#include "account/tests/account_fixture.h"
#include "common/log.h"

namespace penlore::account {
namespace {

using testing::AccountFixture;

// Two plain tests check the address functions on fixed strings, and the fixture tests run a whole
// AuthCallback against the fake backend. There, withAccount prepares a machine with an account and
// a link token, and open parses an address, starts the callback and drains the manual clock. The
// callback receives the clock and the machine's backend client but not the user store, so a store
// that shows the account has learned of the session through that client. The machine must be
// started first, because the callback is built on its client.
TEST(AuthCallbackAddressTest, ReadsQueryAndFragment) {
  // Values are percent-decoded and a plus sign reads as a space, in that sense: "Email+link" gives
  // "Email link", while "a%2Bb" keeps its plus as "a+b". Turning plus signs into spaces after
  // percent-decoding would corrupt such a token.
  CallbackAddress a = parseCallbackAddress("?redirect_to=%2Fscripts%3Fx%3D1&type=signup",
                                           "#error=access_denied&error_description=Email+link+is+"
                                           "invalid&access_token=a%2Bb&refresh_token=r");
  EXPECT_EQ(a.redirectTo, "/scripts?x=1");
  EXPECT_EQ(a.error, "access_denied");
  EXPECT_EQ(a.errorDescription, "Email link is invalid");
  EXPECT_EQ(a.accessToken, "a+b");
  EXPECT_EQ(a.refreshToken, "r");
  EXPECT_FALSE(a.recoveryMode);

  // Recovery is recognised from type=recovery in the fragment or action=recovery in the query, and
  // the leading "?" or "#" may be absent.
  EXPECT_TRUE(parseCallbackAddress("", "#type=recovery").recoveryMode);
  EXPECT_TRUE(parseCallbackAddress("action=recovery", "").recoveryMode);
  EXPECT_FALSE(parseCallbackAddress("", "access_token=only").accessToken)
      << "a token without its refresh token is no session";
  EXPECT_EQ(parseCallbackAddress("", "").redirectTo, "/");
}

TEST(AuthCallbackAddressTest, RedirectStaysOnThisOrigin) {
  // An accepted path keeps its query and fragment; a refused one becomes "/" as a whole instead of
  // being repaired. "//host/" has to be refused although it starts with a slash, because browsers
  // take what follows as another host.
  struct Case {
    const char* requested;
    const char* path;
  } cases[] = {
      {"/", "/"},
      {"/settings?tab=profile#x", "/settings?tab=profile#x"},
      {"//evil.example/", "/"},
      {"/\\evil.example/", "/"},   // browsers read a backslash as a slash
      {"/\t/evil.example/", "/"},  // and drop tabs and line breaks
      {"/a\\b", "/"},
      {"https://evil.example/", "/"},
      {"javascript:alert(1)", "/"},
      {"relative/path", "/"},
      {"", "/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(safeRedirectPath(std::string(c.requested)), c.path) << c.requested;
  EXPECT_EQ(safeRedirectPath(std::nullopt), "/");
}

class AuthCallbackTest : public AccountFixture {
 protected:
  // A started machine with an account on the backend and a link token for it.
  Machine& withAccount() {
    auto& m = start();
    m.users->initializeUser();
    clock_.runPending();
    // The account is written straight into the backend instead of being registered through the
    // store, which would sign this machine in and hide whether the link did it.
    backend_.accounts["cy@example.com"] = {"cccccccc-0000-4000-8000-000000000001", "cy@example.com",
                                           "secret-pass", "Cy"};
    backend_.tokens["link-access"] = "cccccccc-0000-4000-8000-000000000001";
    return m;
  }

  // Returns the outcome reached so far, or nothing while the callback is still waiting. With a
  // wait of 0 the clock is not advanced, so an outcome then owes nothing to the time limit.
  std::optional<CallbackOutcome> open(AuthCallback& callback, const std::string& query,
                                      const std::string& fragment, common::Millis wait = 0) {
    // Shared with the completion: a callback still waiting settles after this returns.
    auto got = std::make_shared<std::optional<CallbackOutcome>>();
    callback.start(parseCallbackAddress(query, fragment), [got](common::Result<CallbackOutcome> r) {
      // A failed callback still completes with an ok result; the failure is carried by the
      // outcome's state and error text.
      ASSERT_TRUE(r.ok());
      *got = *r;
    });
    clock_.runPending();
    if (wait) clock_.advance(wait);
    return *got;
  }
};

TEST_F(AuthCallbackTest, ConfirmationLinkSignsIn) {
  auto& m = withAccount();
  AuthCallback callback(clock_, m.client.get());
  auto got = open(callback, "", "#access_token=link-access&refresh_token=r1&type=signup");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->state, CallbackState::Success);
  EXPECT_FALSE(got->alreadyConfirmed);
  EXPECT_TRUE(m.users->isAuthenticated());
  EXPECT_EQ(m.users->currentUser()->email, "cy@example.com");
}

TEST_F(AuthCallbackTest, RecoveryLinkOpensTheFormSignedInAsThatAccount) {
  auto& m = withAccount();
  AuthCallback callback(clock_, m.client.get());
  auto got = open(callback, "?redirect_to=/done",
                  "#access_token=link-access&refresh_token=r1&type=recovery");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->state, CallbackState::Recovery);
  // The redirect target stays readable on the callback, so it is still at hand after the reset
  // form has been completed.
  EXPECT_EQ(callback.address().redirectTo, "/done");
  EXPECT_EQ(m.users->currentUser()->email, "cy@example.com")
      << "the store follows the session the client now holds";
  // The reset form's password change runs as that account.
  auto changed =
      run<void>([&](auto done) { m.profile->changePassword("new-secret", "new-secret", done); });
  ASSERT_TRUE(changed && changed->ok()) << changed->errorMessage();
  // No login happens in this test, so the backend can tie the password change to this account only
  // through the link's session.
  EXPECT_EQ(backend_.accounts["cy@example.com"].password, "new-secret");
}

TEST_F(AuthCallbackTest, ErrorAddressWithASessionIsAlreadyConfirmed) {
  auto& m = withAccount();
  // The session has to exist before the callback starts, because here it outweighs the error in
  // the address. The same access_denied without a session ends in an error in the next test.
  ASSERT_TRUE(run<AuthResult>([&](auto done) {
                m.users->login("cy@example.com", "secret-pass", done);
              })->ok());
  AuthCallback callback(clock_, m.client.get());
  auto got = open(callback, "", "#error=access_denied&error_code=otp_expired");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->state, CallbackState::Success);
  EXPECT_TRUE(got->alreadyConfirmed);
}

TEST_F(AuthCallbackTest, WithoutSessionItFailsAfterFiveSeconds) {
  auto& m = withAccount();
  common::LogCapture log;
  // The cases follow the order in which the error text is chosen: the description, then the bare
  // error code, then the time-out text. A refused token adds no text of its own and so ends like
  // an empty address.
  struct Case {
    const char* name;
    const char* fragment;
    const char* error;
  } cases[] = {
      {"the address's description", "#error=access_denied&error_description=Email+link+is+invalid",
       "Email link is invalid"},
      {"the address's error", "#error=access_denied", "access_denied"},
      {"nothing said", "", kCallbackTimedOut},
      {"a refused token", "#access_token=forged&refresh_token=r", kCallbackTimedOut},
  };
  // The cases share one machine and one running clock, yet each new callback measures its limit
  // from its own start. This works because none of them leaves a session behind for the next.
  for (const auto& c : cases) {
    AuthCallback callback(clock_, m.client.get());
    // One millisecond before the limit nothing has been delivered, even when the address already
    // names an error, since a session could still appear. The next millisecond settles it.
    EXPECT_FALSE(open(callback, "", c.fragment, kCallbackTimeoutMs - 1)) << c.name;
    EXPECT_EQ(callback.outcome().state, CallbackState::Loading) << c.name;
    clock_.advance(1);
    EXPECT_EQ(callback.outcome().state, CallbackState::Error) << c.name;
    EXPECT_EQ(callback.outcome().error, c.error) << c.name;
    EXPECT_FALSE(m.users->isAuthenticated()) << c.name;
  }
  EXPECT_EQ(log.count("[AuthCallback] Error:"), 4u);
}

TEST_F(AuthCallbackTest, OnlyTheFirstOutcomeCounts) {
  auto& m = withAccount();
  AuthCallback callback(clock_, m.client.get());
  ASSERT_EQ(open(callback, "", "#access_token=link-access&refresh_token=r1")->state,
            CallbackState::Success);
  // Signing out and then passing the full limit brings up both events that could otherwise
  // overwrite the settled outcome.
  m.users->logout();
  clock_.runPending();
  clock_.advance(kCallbackTimeoutMs);
  EXPECT_EQ(callback.outcome().state, CallbackState::Success)
      << "neither a sign-out nor the time limit changes it";
}

TEST_F(AuthCallbackTest, WithoutBackendItFailsAtOnce) {
  auto& m = start(/*configured=*/false);
  AuthCallback callback(clock_, m.client.get());
  // No wait is passed, so the error must come without the time limit, and the tokens in the
  // address are never sent.
  auto got = open(callback, "", "#access_token=a&refresh_token=r");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->state, CallbackState::Error);
  EXPECT_EQ(got->error, kCallbackNotConfigured);
  EXPECT_TRUE(backend_.requests.empty());
}

}  // namespace
}  // namespace penlore::account
