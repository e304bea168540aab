/*
 * Runs BackendClient against a transport that answers from a script and a clock that tests move by
 * hand, so no network or real waiting is involved. A test builds the transport, then a client on
 * the fixture's storage file, makes a call and lets clock_ run; the answer reaches the callback
 * during that run. It then compares the recorded requests, the session in memory, its stored copy
 * and the auth events. Token refresh is timed by the same clock, so advancing it is what sets a
 * refresh off.
 */
#include "sync/backend_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/key_value_store.h"
#include "common/log.h"

namespace penlore::sync {
namespace {

using common::HttpRequest;
using common::HttpResponse;
using common::Json;
using common::ManualScheduler;

// Answers each request with the handler's response, posted on the scheduler like the real
// client does; records what was sent.
class ScriptedTransport : public common::HttpTransport {
 public:
  using Handler = std::function<common::Result<HttpResponse>(const HttpRequest&)>;
  // The scheduler is kept by reference and has to outlive the transport. Handlers often capture
  // locals of the test by reference, so those must outlive it too.
  ScriptedTransport(common::Scheduler& scheduler, Handler handler)
      : scheduler_(scheduler), handler_(std::move(handler)) {}

  // The request is recorded before the handler runs, and the handler runs at send time. The answer
  // is therefore fixed when the request goes out, even if it is delivered much later.
  void send(HttpRequest request, common::Completion<HttpResponse> done) override {
    requests.push_back(request);
    auto result = handler_(request);
    // hold is read at send time, so switching it on does not stop answers that were already posted
    // to the scheduler.
    if (hold) {
      held.push_back([done = std::move(done), result = std::move(result)] { done(result); });
      return;
    }
    scheduler_.post([done = std::move(done), result = std::move(result)] { done(result); });
  }
  // Runs the held answers directly on the caller's stack, without the scheduler. The list is moved
  // out first because an answer may send a further request; with hold still on, that one is
  // appended to held, which would invalidate the loop if it walked held itself. Such new answers
  // wait for the next release().
  void release() {
    auto answers = std::move(held);
    held.clear();
    for (auto& answer : answers) answer();
  }

  bool hold = false;  // keep answers until release()
  std::vector<std::function<void()>> held;

  // Compares names with exact case and returns the first match. A missing header gives an empty
  // string, so comparing with the expected value fails; an index past the recorded requests
  // throws.
  std::string header(std::size_t index, const std::string& name) const {
    for (const auto& [key, value] : requests.at(index).headers) {
      if (key == name) return value;
    }
    return "";
  }

  std::vector<HttpRequest> requests;

 private:
  common::Scheduler& scheduler_;
  Handler handler_;
};

HttpResponse json(int status, const Json& body) { return HttpResponse{status, {}, body.dump()}; }

// Carries expires_in but no expires_at, so the client has to work out the moment of expiry from
// its own clock. The "user" part alone also serves as the answer of endpoints that return just the
// account.
Json sessionAnswer(const std::string& access, const std::string& refresh, int expiresIn = 3600) {
  return {{"access_token", access},
          {"token_type", "bearer"},
          {"expires_in", expiresIn},
          {"refresh_token", refresh},
          {"user",
           {{"id", "11111111-2222-3333-4444-555555555555"},
            {"email", "ada@example.com"},
            {"created_at", "2026-01-01T00:00:00Z"},
            {"user_metadata", {{"name", "Ada"}}}}}};
}

// Gives a test its own storage file and manual clock. The fixture is destroyed after the test
// body, so both outlive the clients and transports a test creates as locals.
class BackendClientTest : public ::testing::Test {
 protected:
  BackendClientTest() {
    // Process id and test name keep test processes running side by side out of each other's
    // directory. What an earlier run with the same name left behind is removed before the store
    // opens, or its session would be loaded.
    dir_ = std::filesystem::temp_directory_path() /
           ("penlore-backend-client-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    storage_ = std::make_unique<common::KeyValueStore>(dir_ / "storage.json");
  }
  ~BackendClientTest() override { std::filesystem::remove_all(dir_); }

  // Clients made in one test share storage_, so a later one finds the session an earlier one
  // saved. Tests that loop over cases rely on signing in again to replace it.
  std::unique_ptr<BackendClient> client(ScriptedTransport& http,
                                        BackendConfig config = {"https://b.example", "sb_publishable_key"}) {
    return std::make_unique<BackendClient>(clock_, http, *storage_, config);
  }

  // Signs in through a transport that answers with a session expiring in `expiresIn` seconds.
  void signIn(BackendClient& backend) {
    bool done = false;
    backend.signInWithPassword("ada@example.com", "secret-pw", [&](auto r) {
      // A failed ASSERT leaves just this lambda. done then stays false, and the check after
      // runPending() makes signIn() fail as well.
      ASSERT_TRUE(r.ok()) << r.errorMessage();
      done = true;
    });
    clock_.runPending();
    ASSERT_TRUE(done);
  }

  ManualScheduler clock_;
  std::filesystem::path dir_;
  std::unique_ptr<common::KeyValueStore> storage_;
};

TEST_F(BackendClientTest, WithoutAddressOrKeyNothingIsSent) {
  ScriptedTransport http(clock_, [](const HttpRequest&) { return json(200, Json::object()); });
  // One half of the settings is missing in each round: first the address, then the key. Either gap
  // alone must make the client unconfigured.
  for (BackendConfig config : {BackendConfig{"", "key"}, BackendConfig{"https://b.example", ""}}) {
    auto backend = client(http, config);
    EXPECT_FALSE(backend->configured());
    std::vector<std::string> errors;
    // Generic because the calls below complete with different result types; it reduces them to a
    // text that can be compared in one list.
    auto note = [&](const auto& r) { errors.push_back(r.ok() ? "ok" : r.errorMessage()); };
    backend->signInWithPassword("a@b.c", "pw", note);
    backend->signUp("a@b.c", "pw", std::nullopt, "/auth/callback", note);
    backend->getUser(note);
    backend->refreshSession(note);
    backend->updateUser(UserAttributes{}, note);
    backend->signOut(note);
    backend->probeAuthService(note);
    backend->rpc("get_changes_since", Json::object(), note);
    backend->updateProfile("u", Json::object(), note);
    backend->invokeFunction("llm-proxy", Json::object(), note);
    clock_.runPending();
    // Ten calls were made, so ten equal errors are expected: fewer means a callback was dropped,
    // more means one ran twice.
    EXPECT_EQ(errors, std::vector<std::string>(10, "Supabase not configured"));
  }
  // The transport is shared by both rounds, so this covers all twenty calls.
  EXPECT_TRUE(http.requests.empty());
}

TEST_F(BackendClientTest, EnvironmentOverridesTheBuildSettings) {
  // A null old value means the variable was not set, which differs from set but empty, so it is
  // removed again instead of being set to "".
  auto restore = [](const char* name, const char* old) {
    if (old) setenv(name, old, 1); else unsetenv(name);
  };
  const char* oldUrl = std::getenv("PENLORE_BACKEND_URL");
  const char* oldKey = std::getenv("PENLORE_BACKEND_KEY");
  // The values are copied because setenv() may invalidate what getenv() returned. Afterwards the
  // old pointers serve just to tell whether the variable existed.
  std::string savedUrl = oldUrl ? oldUrl : "", savedKey = oldKey ? oldKey : "";
  setenv("PENLORE_BACKEND_URL", "http://127.0.0.1:5555/", 1);
  setenv("PENLORE_BACKEND_KEY", "sb_publishable_test", 1);
  BackendConfig config = BackendConfig::fromEnvironment();
  // The trailing slash is dropped, since request paths are appended with their own leading slash.
  EXPECT_EQ(config.url, "http://127.0.0.1:5555");
  EXPECT_EQ(config.key, "sb_publishable_test");
  EXPECT_TRUE(config.configured());
  // The key is still set here, so the empty address alone makes the settings incomplete.
  setenv("PENLORE_BACKEND_URL", "", 1);
  EXPECT_FALSE(BackendConfig::fromEnvironment().configured());
  // The checks above are EXPECTs, which do not leave the test, so the restoring is reached even
  // when one fails. An ASSERT there would leak the changed environment into later tests.
  restore("PENLORE_BACKEND_URL", oldUrl ? savedUrl.c_str() : nullptr);
  restore("PENLORE_BACKEND_KEY", oldKey ? savedKey.c_str() : nullptr);
}

TEST_F(BackendClientTest, SignInKeepsTheSessionAndUsesItForLaterCalls) {
  ScriptedTransport http(clock_, [](const HttpRequest& request) {
    if (request.url.find("/token") != std::string::npos) {
      return json(200, sessionAnswer("access-AAA", "refresh-RRR"));
    }
    return json(200, Json{{"ok", true}});
  });
  // Capturing starts before the client exists, so lines logged during its construction and sign-in
  // are searched at the end too.
  common::LogCapture log;
  auto backend = client(http);
  std::vector<std::string> events;
  backend->onAuthStateChange([&](AuthEvent event, const AuthSession* session) {
    events.push_back(std::string(authEventName(event)) + (session ? ":" + session->user.name : ""));
  });
  std::optional<AuthResponse> response;
  backend->signInWithPassword("ada@example.com", "secret-pw",
                              [&](common::Result<AuthResponse> r) { response = r.value(); });
  clock_.runPending();
  ASSERT_TRUE(response && response->session);
  EXPECT_EQ(response->user.email, "ada@example.com");
  // expires_in counts seconds and expiresAt milliseconds: 3600 becomes now + 3,600,000. Exact
  // equality works because the manual clock does not run on by itself.
  EXPECT_EQ(response->session->expiresAt, clock_.now() + 3600 * 1000);
  EXPECT_EQ(events, std::vector<std::string>{"SIGNED_IN:Ada"});

  // Guards the indexing below; it also shows that signing in took a single request.
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(http.requests[0].method, "POST");
  EXPECT_EQ(http.requests[0].url, "https://b.example/auth/v1/token?grant_type=password");
  // Compared as parsed JSON, so the order in which the keys were written does not matter.
  EXPECT_EQ(Json::parse(http.requests[0].body),
            (Json{{"email", "ada@example.com"}, {"password", "secret-pw"}}));
  EXPECT_EQ(http.header(0, "apikey"), "sb_publishable_key");

  std::optional<Json> answer;
  backend->rpc("bulk_delete", {{"p_table_name", "props"}, {"p_ids", {"prop-1"}}},
               [&](common::Result<Json> r) { answer = r.value(); });
  clock_.runPending();
  EXPECT_EQ(answer, (Json{{"ok", true}}));
  EXPECT_EQ(http.requests[1].url, "https://b.example/rest/v1/rpc/bulk_delete");
  EXPECT_EQ(http.header(1, "Authorization"), "Bearer access-AAA");

  // A client started later on the same storage is still signed in.
  auto again = client(http);
  // The clock is not run between construction and this check, so the stored session must be
  // available without waiting for a callback.
  ASSERT_TRUE(again->session());
  EXPECT_EQ(again->session()->refreshToken, "refresh-RRR");
  EXPECT_EQ(again->session()->user.id, "11111111-2222-3333-4444-555555555555");
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find("access-AAA"), std::string::npos) << line;
    EXPECT_EQ(line.find("refresh-RRR"), std::string::npos) << line;
  }
}

TEST_F(BackendClientTest, ServerErrorTextsArePassedOnAsReceived) {
  struct Case {
    int status;
    std::string body;
    const char* message;
  };
  // The cases cover the places an error text may come from: msg, error_description, message, a
  // body that is not JSON, and an empty body, where a text is built from the status. In the first
  // two the readable text has to win over error_code and error.
  const Case cases[] = {
      {400, R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})",
       "Invalid login credentials"},
      {400, R"({"error":"invalid_grant","error_description":"Email not confirmed"})",
       "Email not confirmed"},
      {422, R"({"message":"User already registered"})", "User already registered"},
      {502, "Bad Gateway", "Bad Gateway"},
      {500, "", "Request failed with status 500"},
  };
  for (const auto& c : cases) {
    ScriptedTransport http(clock_, [&](const HttpRequest&) {
      return HttpResponse{c.status, {}, c.body};
    });
    auto backend = client(http);
    std::optional<common::Result<AuthResponse>> got;
    backend->signInWithPassword("a@b.c", "pw", [&](auto r) { got = r; });
    clock_.runPending();
    ASSERT_TRUE(got && !got->ok());
    EXPECT_EQ(got->errorMessage(), c.message);
    // The code is the HTTP status as text, "400" in the first case, and not the body's
    // "invalid_credentials".
    EXPECT_EQ(got->error().code, std::to_string(c.status));
    EXPECT_FALSE(backend->session());
  }
}

TEST_F(BackendClientTest, AccessTokenIsRefreshedBeforeItExpires) {
  int refreshes = 0;
  ScriptedTransport http(clock_, [&](const HttpRequest& request) {
    if (request.url.find("grant_type=password") != std::string::npos) {
      return json(200, sessionAnswer("access-1", "refresh-1", 3600));
    }
    if (request.url.find("grant_type=refresh_token") != std::string::npos) {
      ++refreshes;
      // The counter was just raised, so the first refresh hands out access-2 and refresh-2,
      // distinct from the pair given at sign-in.
      return json(200, sessionAnswer("access-" + std::to_string(refreshes + 1),
                                     "refresh-" + std::to_string(refreshes + 1), 3600));
    }
    return json(200, Json::object());
  });
  auto backend = client(http);
  std::vector<std::string> events;
  backend->onAuthStateChange(
      [&](AuthEvent event, const AuthSession*) { events.push_back(authEventName(event)); });
  signIn(*backend);

  // The refresh is due 60 s before expiry: 3600 - 60 = 3540 s. One millisecond short of that,
  // nothing may have been sent.
  clock_.advance(3540 * 1000 - 1);
  EXPECT_EQ(refreshes, 0);
  clock_.advance(1);  // a minute before expiry
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(Json::parse(http.requests.back().body), (Json{{"refresh_token", "refresh-1"}}));
  EXPECT_EQ(events, (std::vector<std::string>{"SIGNED_IN", "TOKEN_REFRESHED"}));
  EXPECT_EQ(backend->session()->accessToken, "access-2");
  // The new refresh token has to reach storage as well as memory, otherwise a restarted client
  // would present the used refresh-1.
  auto stored = Json::parse(*storage_->get(kSessionStorageKey));
  EXPECT_EQ(stored["refresh_token"], "refresh-2");
  // The refresh must set the next timer from its own answer, again 3540 s ahead, or the chain
  // would end after one round.
  EXPECT_EQ(clock_.nextDue(), clock_.now() + 3540 * 1000);
}

TEST_F(BackendClientTest, ExpiredTokenIsRefreshedOnceBeforeTheCallsWaitingForIt) {
  int refreshes = 0;
  ScriptedTransport http(clock_, [&](const HttpRequest& request) {
    if (request.url.find("grant_type=refresh_token") != std::string::npos) {
      ++refreshes;
      return json(200, sessionAnswer("access-new", "refresh-new"));
    }
    return json(200, Json::array());
  });
  // A session stored by an earlier run that has expired meanwhile.
  Json old = sessionAnswer("access-old", "refresh-old");
  // The stored expires_at is in seconds, possibly with a fraction, while the clock counts
  // milliseconds. The value lies one second in the past.
  old["expires_at"] = (clock_.now() - 1000) / 1000.0;
  // Stored before the client is built, which is when it has to pick the session up.
  ASSERT_TRUE(storage_->set(kSessionStorageKey, old.dump()).ok());
  auto backend = client(http);
  int answered = 0;
  // ok() adds 1 for a success and 0 for a failure, so answered reaches 2 when both calls succeed.
  backend->rpc("get_changes_since", Json::object(), [&](auto r) { answered += r.ok(); });
  backend->callLlmProxy({{"messages", Json::array()}}, [&](auto r) { answered += r.ok(); });
  clock_.runPending();
  EXPECT_EQ(answered, 2);
  EXPECT_EQ(refreshes, 1);
  // Three requests: the one refresh both calls share, then the two calls in the order they were
  // made. Neither may go out with access-old.
  ASSERT_EQ(http.requests.size(), 3u);
  EXPECT_EQ(http.header(1, "Authorization"), "Bearer access-new");
  EXPECT_EQ(http.header(2, "Authorization"), "Bearer access-new");
  EXPECT_EQ(http.requests[2].url, "https://b.example/functions/v1/llm-proxy");
}

TEST_F(BackendClientTest, RefusedRefreshEndsTheSession) {
  ScriptedTransport http(clock_, [&](const HttpRequest& request) {
    if (request.url.find("grant_type=password") != std::string::npos) {
      return json(200, sessionAnswer("access-1", "refresh-1", 120));
    }
    return json(400, Json{{"msg", "Invalid Refresh Token: Refresh Token Not Found"}});
  });
  auto backend = client(http);
  std::vector<std::string> events;
  backend->onAuthStateChange([&](AuthEvent event, const AuthSession* session) {
    events.push_back(std::string(authEventName(event)) + (session ? "+session" : ""));
  });
  signIn(*backend);
  // For a 120 s token, 60 s before expiry is also 60 s after sign-in, so this step triggers the
  // refresh that the handler refuses.
  clock_.advance(60 * 1000);  // half the two-minute lifetime
  EXPECT_EQ(events, (std::vector<std::string>{"SIGNED_IN+session", "SIGNED_OUT"}));
  EXPECT_FALSE(backend->session());
  // The stored copy must go too, or the next start would load a session whose refresh token the
  // server rejects.
  EXPECT_FALSE(storage_->contains(kSessionStorageKey));
  // Three layers: the outer optional tells whether an answer came, the Result whether the call
  // succeeded, and the inner optional whether there is a user.
  std::optional<common::Result<std::optional<AuthUser>>> user;
  backend->getUser([&](auto r) { user = r; });
  clock_.runPending();
  ASSERT_TRUE(user && user->ok());
  EXPECT_FALSE(user->value());  // no valid session, and nothing asked of the server
  // The two requests are the sign-in and the refused refresh.
  EXPECT_EQ(http.requests.size(), 2u);
}

TEST_F(BackendClientTest, RefreshAnsweredAfterSignOutDoesNotRestoreTheSession) {
  ScriptedTransport http(clock_, [&](const HttpRequest& request) {
    if (request.url.find("grant_type=password") != std::string::npos) {
      return json(200, sessionAnswer("access-1", "refresh-1", 3600));
    }
    if (request.url.find("grant_type=refresh_token") != std::string::npos) {
      return json(200, sessionAnswer("access-2", "refresh-2", 3600));
    }
    return HttpResponse{204, {}, ""};
  });
  auto backend = client(http);
  signIn(*backend);
  // Set after signIn(), which needs its answer delivered at once to pass.
  http.hold = true;
  clock_.advance(3540 * 1000);  // the refresh is on its way
  ASSERT_EQ(http.held.size(), 1u);
  backend->signOut([](common::Status) {});
  // The refresh answer arrives when the user has already signed out. If handling it sends a
  // further request, that answer is held again because hold is still on, and the second release()
  // delivers it.
  http.release();
  http.release();
  EXPECT_FALSE(backend->session());
  EXPECT_FALSE(storage_->contains(kSessionStorageKey));
}

TEST_F(BackendClientTest, GetUserTellsNoSessionFromFailure) {
  struct Case {
    int status;
    bool ok;
    bool user;
    bool sessionKept;
  };
  // A 401 is a definite "nobody is signed in": success without a user, and the session is dropped.
  // A 503 says nothing about the session, so the call fails but the session stays for a later try.
  const Case cases[] = {
      {200, true, true, true},
      {401, true, false, false},
      {503, false, false, true},
  };
  for (const auto& c : cases) {
    ScriptedTransport http(clock_, [&](const HttpRequest& request) {
      if (request.url.find("/token") != std::string::npos) {
        return json(200, sessionAnswer("access-1", "refresh-1"));
      }
      // The user endpoint answers with the bare account object, not wrapped in a session.
      if (c.status == 200) return json(200, sessionAnswer("a", "r")["user"]);
      return json(c.status, Json{{"msg", "nope"}});
    });
    auto backend = client(http);
    signIn(*backend);
    std::optional<common::Result<std::optional<AuthUser>>> got;
    backend->getUser([&](auto r) { got = r; });
    clock_.runPending();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ok(), c.ok) << c.status;
    if (got->ok()) {
      EXPECT_EQ(got->value().has_value(), c.user) << c.status;
    }
    EXPECT_EQ(backend->session().has_value(), c.sessionKept) << c.status;
    EXPECT_EQ(http.requests.back().url, "https://b.example/auth/v1/user");
    // Index 0 is the sign-in, so index 1 is the getUser() request carrying the token obtained
    // there.
    EXPECT_EQ(http.header(1, "Authorization"), "Bearer access-1");
  }
}

TEST_F(BackendClientTest, SignUpUpdateAndSignOutSpeakTheAuthDialect) {
  ScriptedTransport http(clock_, [&](const HttpRequest& request) {
    if (request.url.find("/signup") != std::string::npos) {
      // Confirmation pending: the account without a session.
      return json(200, sessionAnswer("x", "y")["user"]);
    }
    if (request.url.find("/token") != std::string::npos) {
      return json(200, sessionAnswer("access-1", "refresh-1"));
    }
    if (request.method == "PUT") {
      Json user = sessionAnswer("x", "y")["user"];
      // Echoes the name from the request, so the updated user seen later proves that the name was
      // really sent.
      user["user_metadata"]["name"] = Json::parse(request.body)["data"]["name"];
      return json(200, user);
    }
    // Serves the profile update and the sign-out, which must count as successful although the body
    // is empty.
    return HttpResponse{204, {}, ""};
  });
  auto backend = client(http);
  std::vector<std::string> events;
  backend->onAuthStateChange([&](AuthEvent event, const AuthSession* session) {
    events.push_back(std::string(authEventName(event)) + (session ? ":" + session->user.name : ""));
  });

  std::optional<AuthResponse> signedUp;
  backend->signUp("ada@example.com", "123456", std::string("Ada"),
                  "http://127.0.0.1:9/auth/callback", [&](auto r) { signedUp = r.value(); });
  clock_.runPending();
  ASSERT_TRUE(signedUp);
  EXPECT_FALSE(signedUp->session);
  EXPECT_EQ(signedUp->user.name, "Ada");
  // The callback address is percent-encoded as a query value: ":" becomes %3A and "/" becomes %2F.
  // Left raw, its own special characters could be read as part of the outer address.
  EXPECT_EQ(http.requests[0].url,
            "https://b.example/auth/v1/signup?redirect_to=http%3A%2F%2F127.0.0.1%3A9%2Fauth%2Fcallback");
  EXPECT_EQ(Json::parse(http.requests[0].body),
            (Json{{"email", "ada@example.com"}, {"password", "123456"}, {"data", {{"name", "Ada"}}}}));
  // An account still waiting for confirmation has no session, so no sign-in may be announced.
  EXPECT_TRUE(events.empty());

  signIn(*backend);
  std::optional<AuthUser> updated;
  UserAttributes attributes;
  attributes.name = "Ada L.";
  backend->updateUser(attributes, [&](auto r) { updated = r.value(); });
  clock_.runPending();
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->name, "Ada L.");
  // Requests are counted over the whole test: 0 sign-up, 1 sign-in, 2 user update, 3 profile
  // update, 4 sign-out.
  EXPECT_EQ(http.requests[2].method, "PUT");
  // Attributes left unset must not appear in the body at all; an empty email or password here
  // would read as a change.
  EXPECT_EQ(Json::parse(http.requests[2].body), (Json{{"data", {{"name", "Ada L."}}}}));

  std::optional<common::Status> profile;
  backend->updateProfile("user 1", {{"name", "Ada L."}}, [&](auto r) { profile = r; });
  clock_.runPending();
  ASSERT_TRUE(profile && profile->ok());
  EXPECT_EQ(http.requests[3].method, "PATCH");
  // The id goes into a row filter, with the space in "user 1" encoded as %20.
  EXPECT_EQ(http.requests[3].url, "https://b.example/rest/v1/profiles?id=eq.user%201");

  std::optional<common::Status> out;
  backend->signOut([&](auto r) { out = r; });
  clock_.runPending();
  ASSERT_TRUE(out && out->ok());
  EXPECT_EQ(http.requests[4].url, "https://b.example/auth/v1/logout?scope=global");
  // The sign-out request still has to carry the token, although the local session is gone once it
  // completes.
  EXPECT_EQ(http.header(4, "Authorization"), "Bearer access-1");
  EXPECT_FALSE(backend->session());
  EXPECT_FALSE(storage_->contains(kSessionStorageKey));
  // The user update is announced with the new name already in the session, while the profile
  // update raises no event.
  EXPECT_EQ(events, (std::vector<std::string>{"SIGNED_IN:Ada", "USER_UPDATED:Ada L.", "SIGNED_OUT"}));
}

TEST_F(BackendClientTest, ProbeCountsAnyAnswerBelowServerErrorsAsReachable) {
  struct Case {
    common::Result<HttpResponse> answer;
    bool reachable;
  };
  // Reachability is about the service responding, so a 404 counts. A 503 and a failed connection
  // do not.
  const Case cases[] = {
      {HttpResponse{200, {}, "{}"}, true},
      {HttpResponse{404, {}, ""}, true},
      {HttpResponse{503, {}, ""}, false},
      {common::Error{"Could not connect", common::kHttpNetworkCode}, false},
  };
  for (const auto& c : cases) {
    ScriptedTransport http(clock_, [&](const HttpRequest&) { return c.answer; });
    auto backend = client(http);
    std::optional<common::Status> got;
    backend->probeAuthService([&](auto r) { got = r; });
    clock_.runPending();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ok(), c.reachable);
    // The probe is sent although nobody has signed in.
    EXPECT_EQ(http.requests.at(0).url, "https://b.example/auth/v1/health");
  }
}

}  // namespace
}  // namespace penlore::sync
