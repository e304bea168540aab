// Session start and its fallbacks, the auth-state events, the anonymous id and the cached user.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "account/tests/account_fixture.h"
#include "common/log.h"

namespace penlore::account {
namespace {

using testing::AccountFixture;

class AuthServiceTest : public AccountFixture {};

// With neither a backend nor a cached account, the start must still yield a user, and the same one
// after a restart.
TEST_F(AuthServiceTest, FirstStartOfflineWithoutCacheIsAnonymousWithAStableId) {
  backend_.offline = true;
  common::LogCapture log;
  auto& first = start();
  first.users->initializeUser();
  clock_.runPending();
  ASSERT_TRUE(first.users->currentUser());
  // Copied, because the second start() destroys the machine that `first` refers to.
  const std::string id = first.users->currentUser()->id;
  // rfind with position 0 can match only at the beginning, so this tests for the prefix.
  EXPECT_EQ(id.rfind("user-", 0), 0u);
  EXPECT_EQ(id.size(), 5u + 12u);
  EXPECT_EQ(first.users->currentUser()->name, "Guest");
  EXPECT_FALSE(first.users->isAuthenticated());
  EXPECT_TRUE(first.users->isAnonymous());
  EXPECT_FALSE(first.users->isLoadingUser());
  EXPECT_EQ(log.count("[Auth] Created new anonymous user ID: " + id), 1u);

  auto& second = start();  // a restart on the same machine
  second.users->initializeUser();
  clock_.runPending();
  EXPECT_EQ(second.users->currentUser()->id, id);
  // Still one after both starts: the second read the stored id instead of making a new one.
  EXPECT_EQ(log.count("[Auth] Created new anonymous user ID:"), 1u);
}

// The client object exists here but has no configuration, so startSession answers before it would
// call getUser.
TEST_F(AuthServiceTest, StartWithoutBackendIsAnonymousAndSendsNothing) {
  auto& m = start(/*configured=*/false);
  m.users->initializeUser();
  clock_.runPending();
  EXPECT_TRUE(m.users->isAnonymous());
  EXPECT_TRUE(m.auth->isAnonymousUser(m.users->currentUser()->id));
  EXPECT_TRUE(backend_.requests.empty());
}

TEST_F(AuthServiceTest, ValidSessionIsValidatedAndCached) {
  signedInEarlier("ada@example.com");
  common::LogCapture log;
  auto& m = start();
  backend_.offline = true;  // a failed probe leaves a reconnect attempt; validation resets it
  m.health->checkNow();
  clock_.runPending();
  // Makes sure there is an attempt to reset; otherwise the final check for zero would prove
  // nothing.
  ASSERT_GT(m.health->reconnectAttempts(), 0);
  backend_.offline = false;
  m.users->initializeUser();
  clock_.runPending();
  EXPECT_TRUE(m.users->isAuthenticated());
  EXPECT_FALSE(m.users->isAnonymous());
  EXPECT_EQ(m.users->currentUser()->email, "ada@example.com");
  EXPECT_EQ(m.users->currentUser()->name, "Ada");
  EXPECT_EQ(m.users->currentUser()->createdAt, *parseIsoTime("2026-01-02T03:04:05Z"));
  EXPECT_TRUE(log.contains("[Auth] Validated session for: ada@example.com"));
  EXPECT_EQ(m.auth->cachedUser()->id, m.users->currentUser()->id);
  EXPECT_EQ(m.health->reconnectAttempts(), 0);
}

// The failed getUser takes the fallback branch, where the cached account is accepted because its
// id differs from this machine's anonymous id.
TEST_F(AuthServiceTest, OfflineStartWithCachedUserStaysSignedIn) {
  signedInEarlier("ada@example.com");
  const std::string accountId = m().users->currentUser()->id;
  backend_.offline = true;
  common::LogCapture log;
  auto& m = start();
  m.users->initializeUser();
  clock_.runPending();
  EXPECT_TRUE(m.users->isAuthenticated());
  EXPECT_EQ(m.users->currentUser()->id, accountId);
  EXPECT_TRUE(log.contains("[Auth] Supabase connection failed during initialization, using fallback:"));
  EXPECT_TRUE(log.contains("[Auth] Using cached user for offline mode: ada@example.com"));
}

TEST_F(AuthServiceTest, SilentBackendFallsBackAfterTwoSecondsAndMarksDegraded) {
  signedInEarlier("ada@example.com");
  backend_.silent = true;
  auto& m = start();
  m.users->initializeUser();
  // One millisecond short of kSessionStartTimeoutMs the start is still waiting; the next advance
  // reaches exactly 2000 and triggers the fallback.
  clock_.advance(1999);
  EXPECT_TRUE(m.users->isLoadingUser());
  clock_.advance(1);
  EXPECT_FALSE(m.users->isLoadingUser());
  EXPECT_TRUE(m.users->isAuthenticated());  // the cached user, offline
  EXPECT_EQ(m.health->state(), sync::ConnectionState::Degraded);
}

// The counterpart of the offline start: here the backend does answer, but without a user, so the
// cached account is dropped instead of used.
TEST_F(AuthServiceTest, ExpiredSessionClearsTheCacheAndIsAnonymous) {
  signedInEarlier("ada@example.com");
  backend_.rejectTokens = true;
  common::LogCapture log;
  auto& m = start();
  m.users->initializeUser();
  clock_.runPending();
  EXPECT_TRUE(m.users->isAnonymous());
  EXPECT_FALSE(m.users->isAuthenticated());
  EXPECT_TRUE(m.auth->isAnonymousUser(m.users->currentUser()->id));
  EXPECT_FALSE(m.auth->cachedUser());
  EXPECT_TRUE(log.contains("[Auth] Session expired, clearing stale cache"));
}

TEST_F(AuthServiceTest, AnonymousCachedUserIsNotUsedOffline) {
  auto& m = start();
  const std::string anonymous = m.auth->anonymousUserId();
  // Puts a guest record where an account normally sits. Without the isAnonymousUser test in
  // startSession, this offline start would report it as signed in.
  m.auth->cacheUser(guestUser(anonymous, clock_.now()));
  backend_.offline = true;
  m.users->initializeUser();
  clock_.runPending();
  EXPECT_FALSE(m.users->isAuthenticated());
}

TEST_F(AuthServiceTest, AuthStateEventsFollowTheirRules) {
  auto& m = start();
  m.users->initializeUser();
  clock_.runPending();
  // Added straight to the backend, so this machine knows nothing of the account until the sign-in
  // event arrives.
  backend_.accounts["bo@example.com"] = {"bbbbbbbb-0000-4000-8000-000000000001", "bo@example.com",
                                         "secret-pass", ""};
  std::vector<store::Observable::Fields> notes;
  // Observing begins after the start has finished, so `notes` holds only what the events below
  // cause.
  m.users->observe([&](const auto& fields) { notes.push_back(fields); });

  // A sign-in made elsewhere in this profile (the callback page) arrives as SIGNED_IN.
  ASSERT_TRUE(run<sync::AuthResponse>([&](auto done) {
                // Goes to the client directly and bypasses AuthService::signIn, so only the
                // listener can have changed the user and the cache.
                m.client->signInWithPassword("bo@example.com", "secret-pass", done);
              })->ok());
  EXPECT_TRUE(m.users->isAuthenticated());
  EXPECT_EQ(m.users->currentUser()->name, "bo");  // no metadata name: the address before @
  ASSERT_TRUE(m.auth->cachedUser());
  ASSERT_FALSE(notes.empty());
  EXPECT_NE(std::find(notes.back().begin(), notes.back().end(), "currentUser"), notes.back().end());

  // A refresh with a session only re-caches.
  notes.clear();
  // Emptied first, so the cached user found afterwards can only come from the refresh event.
  m.auth->removeCachedUser();
  ASSERT_TRUE(run<sync::AuthSession>([&](auto done) { m.client->refreshSession(done); })->ok());
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(m.auth->cachedUser());

  // A refused refresh ends the session: SIGNED_OUT.
  backend_.rejectTokens = true;
  // The refresh fails for its caller, and the listener separately turns the user back into a guest
  // and clears the cache.
  EXPECT_FALSE(run<sync::AuthSession>([&](auto done) { m.client->refreshSession(done); })->ok());
  EXPECT_TRUE(m.users->isAnonymous());
  EXPECT_FALSE(m.auth->cachedUser());
}

// Each startSession subscribes anew and has to remove the listener before it; a leftover one would
// log and report the sign-in a second time.
TEST_F(AuthServiceTest, TwoStartsKeepOneSubscription) {
  auto& m = start();
  int changes = 0;
  // Counts from before the first start, so the two anonymous starts must not report a change of
  // this field either.
  m.users->observe([&](const auto& fields) {
    if (std::find(fields.begin(), fields.end(), "isAuthenticated") != fields.end()) ++changes;
  });
  m.users->initializeUser();
  clock_.runPending();
  m.users->initializeUser();
  clock_.runPending();
  backend_.accounts["bo@example.com"] = {"bbbbbbbb-0000-4000-8000-000000000001", "bo@example.com",
                                         "secret-pass", "Bo"};
  common::LogCapture log;
  ASSERT_TRUE(run<sync::AuthResponse>([&](auto done) {
                m.client->signInWithPassword("bo@example.com", "secret-pass", done);
              })->ok());
  EXPECT_EQ(log.count("[Auth] Auth state changed: SIGNED_IN"), 1u);
  EXPECT_EQ(changes, 1);
}

TEST_F(AuthServiceTest, TokensNeverReachTheLogAndTheStorageFileIsPrivate) {
  // Capturing starts before the registration, so the lines of registration, logout and login are
  // all searched.
  common::LogCapture log;
  signedInEarlier("ada@example.com");
  m().users->logout();
  clock_.runPending();
  ASSERT_TRUE(run<AuthResult>([&](auto done) {
                m().users->login("ada@example.com", "secret-pass", done);
              })->ok());
  // With no tokens issued, the inner loop below would check nothing and pass.
  ASSERT_FALSE(backend_.tokens.empty());
  for (const auto& line : log.lines()) {
    for (const auto& [token, owner] : backend_.tokens) {
      EXPECT_EQ(line.find(token), std::string::npos) << line;
    }
    EXPECT_EQ(line.find("secret-pass"), std::string::npos) << line;
    EXPECT_EQ(line.find("refresh-"), std::string::npos) << line;
  }
  struct stat info {};
  ASSERT_EQ(::stat(storageFile().c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions; 0600 lets only the owner read and
  // write.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace penlore::account
