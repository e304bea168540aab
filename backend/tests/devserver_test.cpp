// penlore-devserver over HTTP on a fresh database: accounts and sessions, and refusal of bad
// input with the hosted service's kind of error and no change to the data.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "backend/devserver/jwt.h"
#include "backend/tests/devserver_process.h"
#include "common/json.h"
#include "common/key_value_store.h"

namespace penlore::backend {
namespace {

using nlohmann::json;
using testing::DevserverProcess;
using testing::HttpReply;

// Holds what the server answered to a sign-up, so email is the address as stored and not as it was
// sent.
struct Account {
  std::string id;
  std::string email;
  std::string accessToken;
  std::string refreshToken;
};

// All tests of this fixture talk to one server and one database, which saves a start per test.
// Rows and accounts stay behind from test to test, so each test signs up its own accounts and
// looks only at their data.
class DevserverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<DevserverProcess>(); }
  static void TearDownTestSuite() { server_.reset(); }

  static Account signUp(const std::string& name) {
    static int counter = 0;
    std::string email = name + "-" + std::to_string(++counter) + "@Example.com";
    HttpReply reply = server_->call("POST", "/auth/v1/signup",
                                    json{{"email", email}, {"password", "secret-1"}, {"data", {{"name", name}}}}.dump());
    EXPECT_EQ(reply.status, 200) << reply.body;
    return {reply.json["user"]["id"], reply.json["user"]["email"], reply.json["access_token"],
            reply.json["refresh_token"]};
  }

  static HttpReply rpc(const std::string& name, const json& args, const std::string& token) {
    return server_->call("POST", "/rest/v1/rpc/" + name, args.dump(), token);
  }

  // Asking for changes since 1970 covers everything the account has, so two results can be
  // compared to show that nothing changed in between.
  static json pull(const Account& account) {
    HttpReply reply = rpc("get_changes_since",
                          {{"p_user_id", account.id}, {"p_since_timestamp", "1970-01-01T00:00:00Z"}},
                          account.accessToken);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.json;
  }

  // The signature of such a token is genuine, so when the server refuses it the reason must lie in
  // the claims.
  static std::string signWithServerSecret(json claims) {
    return JwtSigner(server_->jwtSecret()).sign(claims);
  }

  static std::unique_ptr<DevserverProcess> server_;
};

std::unique_ptr<DevserverProcess> DevserverTest::server_;

TEST_F(DevserverTest, SignUpSignInAndReadTheUser) {
  Account account = signUp("ann");
  // The capital E of "@Example.com" is the only upper-case letter that signUp sends here, so
  // looking for it is enough.
  EXPECT_EQ(account.email.find_first_of("E"), std::string::npos) << "addresses are stored in lower case";

  HttpReply user = server_->call("GET", "/auth/v1/user", "", account.accessToken);
  ASSERT_EQ(user.status, 200) << user.body;
  EXPECT_EQ(user.json["id"], account.id);
  EXPECT_EQ(user.json["user_metadata"]["name"], "ann");

  HttpReply signIn = server_->call("POST", "/auth/v1/token?grant_type=password",
                                   json{{"email", account.email}, {"password", "secret-1"}}.dump());
  ASSERT_EQ(signIn.status, 200) << signIn.body;
  EXPECT_EQ(signIn.json["user"]["id"], account.id);
  EXPECT_EQ(signIn.json["token_type"], "bearer");
  EXPECT_GT(signIn.json["expires_at"].get<std::int64_t>(), std::time(nullptr));

  // Both cases expect the same status, code and message, so the answer does not reveal whether an
  // address has an account.
  struct Case {
    const char* name;
    json body;
  } wrong[] = {{"wrong password", {{"email", account.email}, {"password", "secret-2"}}},
               {"unknown address", {{"email", "nobody@example.com"}, {"password", "secret-1"}}}};
  for (const auto& c : wrong) {
    HttpReply refused = server_->call("POST", "/auth/v1/token?grant_type=password", c.body.dump());
    EXPECT_EQ(refused.status, 400) << c.name;
    EXPECT_EQ(refused.json["error_code"], "invalid_credentials") << c.name;
    EXPECT_EQ(refused.json["msg"], "Invalid login credentials") << c.name;
  }
}

// Follows one session through its refresh tokens: the first is exchanged for a second, and signing
// out then has to end the second one although it was never used.
TEST_F(DevserverTest, RefreshTokensAreUsedUpAndEndWithTheSession) {
  Account account = signUp("ben");
  auto refresh = [](const std::string& token) {
    return server_->call("POST", "/auth/v1/token?grant_type=refresh_token", json{{"refresh_token", token}}.dump());
  };
  HttpReply renewed = refresh(account.refreshToken);
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  std::string next = renewed.json["refresh_token"];
  EXPECT_NE(next, account.refreshToken);
  // A spent token and an unknown one get different codes, so the server has to remember tokens
  // that were already exchanged.
  EXPECT_EQ(refresh(account.refreshToken).json["error_code"], "refresh_token_already_used");
  EXPECT_EQ(refresh("not-a-token").json["error_code"], "refresh_token_not_found");

  // This access token comes from the exchange before the spent token was sent again. That the
  // sign-out below still accepts it shows that the repeated use did not end the session.
  std::string access = renewed.json["access_token"];
  EXPECT_EQ(server_->call("POST", "/auth/v1/logout?scope=global", "", access).status, 204);
  // The token itself is unchanged and was accepted a moment ago; it is refused now because its
  // session is gone, which a check of signature and expiry alone would not notice.
  HttpReply afterLogout = server_->call("GET", "/auth/v1/user", "", access);
  EXPECT_EQ(afterLogout.status, 403);
  EXPECT_EQ(afterLogout.json["error_code"], "session_not_found");
  EXPECT_EQ(refresh(next).status, 400) << "signing out ends the refresh tokens too";
}

TEST_F(DevserverTest, UpdatingTheUserChecksItsInput) {
  Account account = signUp("cleo");
  Account other = signUp("dan");
  // Each body has exactly one thing wrong with it. "12345" is one character shorter than the
  // six-character password that gets past the length check in the sign-up cases further down, and
  // "secret-1" is the password signUp gave the account.
  struct Case {
    const char* name;
    json body;
    int status;
    const char* errorCode;
  } cases[] = {
      {"weak password", {{"password", "12345"}}, 422, "weak_password"},
      {"same password", {{"password", "secret-1"}}, 422, "same_password"},
      {"taken address", {{"email", other.email}}, 422, "email_exists"},
      {"bad address", {{"email", "not an address"}}, 400, "validation_failed"},
      {"metadata not an object", {{"data", "x"}}, 400, "validation_failed"},
  };
  for (const auto& c : cases) {
    HttpReply reply = server_->call("PUT", "/auth/v1/user", c.body.dump(), account.accessToken);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
    EXPECT_EQ(reply.json["error_code"], c.errorCode) << c.name;
  }
  // Runs after the refused updates, so its answer also shows whether one of them left something
  // behind. The sign-up stored the name "cleo"; adding avatar_url and sending null for name must
  // leave avatar_url as the only key.
  HttpReply merged = server_->call("PUT", "/auth/v1/user",
                                   json{{"data", {{"avatar_url", "https://a/c.png"}, {"name", nullptr}}}}.dump(),
                                   account.accessToken);
  ASSERT_EQ(merged.status, 200) << merged.body;
  // The extra parentheses are needed because the preprocessor would otherwise split the macro's
  // arguments at the comma inside the braces.
  EXPECT_EQ(merged.json["user_metadata"], (json{{"avatar_url", "https://a/c.png"}}))
      << "metadata merges and a null value removes its key";
  EXPECT_EQ(merged.json["email"], account.email) << "refused changes left the address alone";
}

// Stores one project, takes a snapshot of the account, sends every bad request of the table and
// compares with a second snapshot. Most cases aim at that same project or at the owner's profile,
// so a request that slipped through would show.
TEST_F(DevserverTest, BadRequestsAreRefusedAndChangeNothing) {
  Account owner = signUp("eve");
  HttpReply seeded = rpc("bulk_upsert_with_conflict_resolution",
                         {{"p_table_name", "projects"},
                          {"p_data", json::array({{{"id", "project-1"}, {"name", "Kept"}, {"is_private", true},
                                                   {"user_id", owner.id}, {"local_modified_at", 1000}}})}},
                         owner.accessToken);
  ASSERT_EQ(seeded.status, 200) << seeded.body;
  json before = pull(owner);

  // The row reuses the id of the stored project and is dated 5000 against its 1000. If the request
  // were let in, being older could not be the reason why the stored row stayed as it was.
  std::string evilUpsert = json{{"p_table_name", "projects"},
                                {"p_data", json::array({{{"id", "project-1"}, {"name", "Changed"}, {"is_private", false},
                                                         {"user_id", "x"}, {"local_modified_at", 5000}}})}}
                               .dump();
  // The exp claim counts in seconds since 1970, the unit of std::time: now + 600 is valid for ten
  // minutes, and now - 1 has already passed.
  std::int64_t now = std::time(nullptr);
  json ownerClaims = {{"sub", owner.id}, {"role", "authenticated"}, {"exp", now + 600}};
  // Each variant changes a single claim of a token that would otherwise be valid, so a refusal has
  // only one possible cause.
  json expiredClaims = ownerClaims;
  expiredClaims["exp"] = now - 1;
  json serviceClaims = ownerClaims;
  serviceClaims["role"] = "service_role";
  // The claims are the valid ones and only the secret differs, so nothing but the signature check
  // can refuse this token.
  std::string forged = JwtSigner("someone-elses-secret-0123456789abcdefgh").sign(ownerClaims);
  // The trailing dot leaves an empty third part: the token has the usual three-part form and
  // claims in its header that it needs no signature.
  std::string noneToken = base64UrlEncode(R"({"alg":"none"})") + "." + base64UrlEncode(ownerClaims.dump()) + ".";
  std::string upsertPath = "/rest/v1/rpc/bulk_upsert_with_conflict_resolution";
  std::string profilePath = "/rest/v1/profiles?id=eq." + owner.id;

  // The headers of a case are changes to a valid set: a value replaces the header, and an empty
  // value removes it. So {"apikey", ""} sends no key at all, and {} sends the owner's good key and
  // token.
  struct Case {
    const char* name;
    std::string method, path, body;
    std::map<std::string, std::string> headers;
    int status;
    std::string field, value;  // expected member of the error answer
  } cases[] = {
      {"malformed JSON", "POST", upsertPath, "{\"p_table_name\": ", {}, 400, "code", "PGRST102"},
      {"array instead of arguments", "POST", upsertPath, "[1,2]", {}, 400, "code", "PGRST102"},
      {"no token", "POST", upsertPath, evilUpsert, {{"Authorization", ""}}, 401, "code", "42501"},
      {"forged token", "POST", upsertPath, evilUpsert, {{"Authorization", "Bearer " + forged}}, 401, "code", "PGRST301"},
      {"unsigned token", "POST", upsertPath, evilUpsert, {{"Authorization", "Bearer " + noneToken}}, 401, "code", "PGRST301"},
      {"expired token", "POST", upsertPath, evilUpsert,
       {{"Authorization", "Bearer " + signWithServerSecret(expiredClaims)}}, 401, "message", "JWT expired"},
      {"role not handed out", "POST", upsertPath, evilUpsert,
       {{"Authorization", "Bearer " + signWithServerSecret(serviceClaims)}}, 401, "code", "PGRST301"},
      {"no apikey", "POST", upsertPath, evilUpsert, {{"apikey", ""}}, 401, "message", "No API key found in request"},
      {"wrong apikey", "POST", upsertPath, evilUpsert, {{"apikey", "sb_publishable_wrong"}}, 401, "message", "Invalid API key"},
      {"unknown procedure", "POST", "/rest/v1/rpc/drop_everything", "{}", {}, 404, "code", "PGRST202"},
      {"wrong argument names", "POST", upsertPath, R"({"table":"projects","rows":[]})", {}, 404, "code", "PGRST202"},
      {"unknown table", "POST", upsertPath, R"({"p_table_name":"profiles","p_data":[{"id":"x"}]})", {}, 400, "message",
       "Unknown table: profiles"},
      {"NUL inside a table name", "POST", upsertPath,
       R"({"p_table_name":"projects\u0000","p_data":[{"id":"project-1","name":"Changed","local_modified_at":5000}]})",
       {}, 400, "code", "22P05"},
      {"unknown profile column", "PATCH", profilePath, R"({"email":"x@y.z"})", {}, 400, "code", "PGRST204"},
      {"re-keying the profile", "PATCH", profilePath, R"({"id":"00000000-0000-4000-8000-000000000000"})", {}, 403,
       "code", "42501"},
      {"unsupported filter", "PATCH", "/rest/v1/profiles?id=like.*", R"({"name":"All"})", {}, 400, "code", "PGRST100"},
      {"body over 10 MB", "POST", upsertPath, std::string(10 * 1024 * 1024 + 1, ' '), {}, 413, "message",
       "Request size limit exceeded"},
  };
  // The largest body in the table has 10 * 1024 * 1024 + 1 = 10485761 bytes, one more than the
  // size that BodyAtTheSizeLimitIsStillRead gets accepted.
  for (const auto& c : cases) {
    std::map<std::string, std::string> headers = {{"apikey", server_->key()},
                                                  {"Authorization", "Bearer " + owner.accessToken}};
    for (const auto& [name, value] : c.headers) {
      if (value.empty()) headers.erase(name);
      else headers[name] = value;
    }
    // Uses request() because call() would put the right key into every request, which the two
    // apikey cases must avoid.
    HttpReply reply = server_->request(c.method, c.path, c.body, headers);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.substr(0, 300);
    // Has to stop the test here, because value() on the next line throws when the answer is not an
    // object.
    ASSERT_TRUE(reply.json.is_object()) << c.name << ": " << reply.body.substr(0, 300);
    // A missing member becomes null and is reported as a mismatch with the case's name, where
    // indexing it as a string would break off the test.
    EXPECT_EQ(reply.json.value(c.field, json()).dump(), json(c.value).dump()) << c.name << ": " << reply.body;
  }

  json after = pull(owner);
  // The time of the answer differs between two pulls even when the data is the same, so it is left
  // out of the comparison.
  after.erase("server_time");
  before.erase("server_time");
  EXPECT_EQ(after, before) << "no refused request changed a row";
  // The profile is read separately because the PATCH cases were aimed at it; the one with the
  // unsupported filter would have renamed it to "All".
  HttpReply profile = server_->call("GET", "/rest/v1/profiles?select=name&id=eq." + owner.id, "", owner.accessToken);
  EXPECT_EQ(profile.json, (json::array({{{"name", "eve"}}})));
}

// Sends two rows in one request, of which only the first cannot be stored. The request as a whole
// succeeds and each row gets its own result in the order sent. The explicit length 3 is needed
// because a string built from the literal alone would end at the NUL, leaving just "a".
TEST_F(DevserverTest, RowThatCannotBeStoredIsRefusedAloneOverHttp) {
  Account account = signUp("nul");
  HttpReply reply = rpc("bulk_upsert_with_conflict_resolution",
                        {{"p_table_name", "projects"},
                         {"p_data", json::array({{{"id", "project-nul"}, {"name", std::string("a\0b", 3)},
                                                  {"is_private", true}, {"user_id", "u"}},
                                                 {{"id", "project-ok"}, {"name", "Fine"}, {"is_private", true},
                                                  {"user_id", "u"}}})}},
                        account.accessToken);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.json["results"][0]["status"], "permanent_error");
  EXPECT_EQ(reply.json["results"][0]["retryable"], false);
  EXPECT_EQ(reply.json["results"][1]["status"], "updated");
  // Only project-ok may be there. It was sent with the user_id "u" and must still turn up in this
  // account's pull, so the owner cannot have been taken from the row.
  EXPECT_EQ(pull(account)["projects"].size(), 1u);
}

TEST_F(DevserverTest, BodyAtTheSizeLimitIsStillRead) {
  Account account = signUp("finn");
  // Two bytes are left for the braces, so the body has exactly 10485760 bytes. It is a valid empty
  // JSON object padded with spaces, which lets the request get as far as the lookup of the
  // procedure.
  std::string body(10 * 1024 * 1024 - 2, ' ');
  body = "{" + body + "}";
  HttpReply reply = server_->call("POST", "/rest/v1/rpc/get_changes_since", body, account.accessToken);
  EXPECT_EQ(reply.status, 404) << "read and matched against the procedures, not refused for size";
  EXPECT_EQ(reply.json["code"], "PGRST202");
}

TEST_F(DevserverTest, AuthEndpointsRefuseBadInput) {
  Account account = signUp("gil");
  // Signed with the server's own secret below, so the expiry five seconds ago is what the case is
  // about. The session_id matches no session, but the expected code is bad_jwt and not
  // session_not_found: the expiry has to be noticed first.
  json expired = {{"sub", account.id}, {"role", "authenticated"}, {"session_id", "x"}, {"exp", std::time(nullptr) - 5}};
  struct Case {
    const char* name;
    std::string method, path, body, token;
    int status;
    const char* errorCode;
  } cases[] = {
      {"malformed sign-up", "POST", "/auth/v1/signup", "{oops", "", 400, "bad_json"},
      {"short password", "POST", "/auth/v1/signup", R"({"email":"short@example.com","password":"12345"})", "", 422,
       "weak_password"},
      {"bad address", "POST", "/auth/v1/signup", R"({"email":"a b@c","password":"123456"})", "", 400,
       "validation_failed"},
      {"NUL inside a password", "POST", "/auth/v1/signup", R"({"email":"nul@example.com","password":"secret\u0000x"})",
       "", 422, "validation_failed"},
      {"existing account", "POST", "/auth/v1/signup", json{{"email", account.email}, {"password", "other-1"}}.dump(), "",
       422, "user_already_exists"},
      {"user without token", "GET", "/auth/v1/user", "", "", 401, "no_authorization"},
      {"user with forged token", "GET", "/auth/v1/user", "", "a.b.c", 403, "bad_jwt"},
      {"user with expired token", "GET", "/auth/v1/user", "", signWithServerSecret(expired), 403, "bad_jwt"},
      {"unknown grant", "POST", "/auth/v1/token?grant_type=magic", "{}", "", 400, "validation_failed"},
  };
  for (const auto& c : cases) {
    HttpReply reply = server_->call(c.method, c.path, c.body, c.token);
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
    EXPECT_EQ(reply.json.value("error_code", ""), c.errorCode) << c.name << ": " << reply.body;
    // The error body repeats the HTTP status as a number, unlike the database interface, whose
    // "code" is a string such as "PGRST102".
    EXPECT_EQ(reply.json.value("code", 0), c.status) << c.name;
    EXPECT_TRUE(reply.json.contains("msg")) << c.name;
  }
  // Signs in with the very address and password of the refused sign-up; had an account been made
  // in spite of the error, this would succeed.
  HttpReply shortSignIn = server_->call("POST", "/auth/v1/token?grant_type=password",
                                        R"({"email":"short@example.com","password":"12345"})");
  EXPECT_EQ(shortSignIn.status, 400) << "the refused sign-up made no account";
}

// The links it would have mailed: one per sign-up and per recovery request of a known address,
// each opened once, without the key, and leading to its target with a working session.
TEST_F(DevserverTest, ConfirmationAndRecoveryLinksSignInOnce) {
  // Keeps the order of the server's list, on which mail[0] and mail[1] below rely. The list is
  // fetched through request(), so without a key.
  auto messagesTo = [](const std::string& to) {
    json found = json::array();
    for (const auto& m : server_->request("GET", "/mail/messages").json)
      if (m["to"] == to) found.push_back(m);
    return found;
  };
  auto fragment = [](const std::string& location, const std::string& target) {
    EXPECT_EQ(location.rfind(target + "#", 0), 0u) << location;
    return location.substr(location.find('#') + 1);
  };
  // Nothing needs to listen at this address, because the client does not follow redirects and the
  // test only reads the Location header.
  const std::string target = "http://127.0.0.1:9/auth/callback";
  HttpReply signedUp = server_->call("POST", "/auth/v1/signup?redirect_to=" + target,
                                     R"({"email":"link@example.com","password":"secret-1"})");
  ASSERT_EQ(signedUp.status, 200) << signedUp.body;
  json mail = messagesTo("link@example.com");
  ASSERT_EQ(mail.size(), 1u) << mail.dump();
  EXPECT_EQ(mail[0]["type"], "signup");
  const std::string link = mail[0]["link"];
  ASSERT_EQ(link.rfind(server_->url() + "/auth/v1/verify?", 0), 0u) << link;
  // The mailed link is absolute, while request() puts the server's address in front of what it is
  // given, so that part is cut off.
  const std::string path = link.substr(server_->url().size());

  HttpReply opened = server_->request("GET", path);
  EXPECT_EQ(opened.status, 303);
  std::string session = fragment(opened.location, target);
  EXPECT_NE(session.find("type=signup"), std::string::npos) << session;
  // 13 is the length of "access_token=". In "access_token=abc&type=signup" the value starts at 13
  // and the next '&' is at 16, which gives "abc".
  auto tokenStart = session.find("access_token=") + 13;
  std::string access = session.substr(tokenStart, session.find('&', tokenStart) - tokenStart);
  HttpReply user = server_->call("GET", "/auth/v1/user", "", access);
  EXPECT_EQ(user.status, 200) << user.body;
  EXPECT_EQ(user.json["email"], "link@example.com");

  // A used link answers with the same status and target as a good one; only the fragment tells
  // that it was refused.
  HttpReply again = server_->request("GET", path);
  EXPECT_EQ(again.status, 303);
  EXPECT_NE(fragment(again.location, target).find("error=access_denied"), std::string::npos) << again.location;

  EXPECT_EQ(server_->call("POST", "/auth/v1/recover?redirect_to=" + target, R"({"email":"nobody@example.com"})").status, 200);
  EXPECT_TRUE(messagesTo("nobody@example.com").empty()) << "an unknown address gets no mail, and the answer does not tell";
  // The address is written in other letters than at sign-up and must still find the account. It is
  // the second mail to that address, so it is expected at index 1.
  EXPECT_EQ(server_->call("POST", "/auth/v1/recover?redirect_to=" + target, R"({"email":"LINK@example.com"})").status, 200);
  mail = messagesTo("link@example.com");
  ASSERT_EQ(mail.size(), 2u) << mail.dump();
  EXPECT_EQ(mail[1]["type"], "recovery");
  HttpReply recovered = server_->request("GET", mail[1]["link"].get<std::string>().substr(server_->url().size()));
  EXPECT_NE(fragment(recovered.location, target).find("type=recovery"), std::string::npos) << recovered.location;
}

// A second server whose tokens expire at once and whose database interface always fails.
TEST(DevserverFaultModeTest, ExpiredTokensAndInjectedFailures) {
  DevserverProcess server(std::map<std::string, std::string>{{"PENLORE_DEVSERVER_TOKEN_TTL", "0"},
                                                             {"PENLORE_DEVSERVER_FAIL_RATE", "1"}});
  HttpReply signUp = server.call("POST", "/auth/v1/signup", R"({"email":"h@example.com","password":"secret-1"})");
  ASSERT_EQ(signUp.status, 200) << "authentication is not subject to injected failures";
  std::string token = signUp.json["access_token"];
  EXPECT_EQ(signUp.json["expires_in"], 0);

  // With a lifetime of 0 the token has expired by the time it is used, although it was issued just
  // before.
  HttpReply user = server.call("GET", "/auth/v1/user", "", token);
  EXPECT_EQ(user.status, 403);
  EXPECT_NE(user.json.value("msg", "").find("expired"), std::string::npos) << user.body;

  // With a rate of 1 not one request may get through. An expired token is otherwise answered with
  // 401, as the table of bad requests shows, so the 500 also means that the failure is decided
  // before the token is looked at.
  for (int i = 0; i < 5; ++i) {
    HttpReply failed = server.call("POST", "/rest/v1/rpc/get_changes_since", "{}", token);
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.json["message"], "Simulated server failure");
  }
}

// Each call of pattern starts its own server and writes one letter per request, 'F' for an
// injected failure. The procedure does not exist, so requests that are let through get some other
// status and store nothing. At a rate of 0.5 the chance that 24 requests all end alike is about 1
// in 8 million.
TEST(DevserverFaultModeTest, SeededFailuresRepeat) {
  auto pattern = [] {
    DevserverProcess server(std::map<std::string, std::string>{{"PENLORE_DEVSERVER_FAIL_RATE", "0.5"},
                                                               {"PENLORE_DEVSERVER_SEED", "42"}});
    std::string statuses;
    for (int i = 0; i < 24; ++i)
      statuses += server.call("POST", "/rest/v1/rpc/no_such_procedure", "{}").status == 500 ? 'F' : '.';
    return statuses;
  };
  std::string first = pattern();
  EXPECT_EQ(pattern(), first) << "the same seed fails the same requests";
  EXPECT_NE(first.find('F'), std::string::npos);
  EXPECT_NE(first.find('.'), std::string::npos) << first;
}

// Signal 0 delivers nothing and only asks whether the process exists. Any error other than ESRCH
// counts as alive: EPERM, for one, means that the process exists but belongs to another account.
bool processGone(pid_t pid) {
  if (kill(pid, 0) != 0) return errno == ESRCH;
  // A stopped server whose new parent has not collected it yet counts as gone.
  auto stat = common::readFile("/proc/" + std::to_string(pid) + "/stat");
  // The process may disappear between the signal and the reading of its file.
  if (!stat) return true;
  // The program name stands in parentheses and may itself contain spaces or ')', so the state is
  // located from the last ')'. In "4711 (postgres) Z 1" that is at 14, and the state at 16 is Z, a
  // process that has ended but was not collected.
  auto close = stat->rfind(')');
  return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

TEST(DevserverLifetimeTest, ReusedDataDirectoryKeepsKeyAccountsSessionsAndRows) {
  std::string pattern = (std::filesystem::temp_directory_path() / "penlore-devserver-reuse-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  std::filesystem::path work = pattern;
  // mkdtemp allows only the owner in; this lets the postgres account pass through to the data
  // directory when the test runs as root.
  chmod(work.c_str(), 0711);
  std::string key, refreshToken, email = "keeper@example.com";
  {
    // The block's end matters: the destructor stops this server and waits for its exit before the
    // second one opens the same directory. The data survives because the directory was passed in.
    DevserverProcess first({}, work / "data");
    key = first.key();
    HttpReply signUp = first.call("POST", "/auth/v1/signup", json{{"email", email}, {"password", "secret-1"}}.dump());
    ASSERT_EQ(signUp.status, 200) << signUp.body;
    refreshToken = signUp.json["refresh_token"];
    HttpReply pushed = first.call("POST", "/rest/v1/rpc/bulk_upsert_with_conflict_resolution",
                                  json{{"p_table_name", "projects"},
                                       {"p_data", json::array({{{"id", "project-kept"}, {"name", "Kept"},
                                                                {"is_private", false}, {"user_id", "u"}}})}}
                                      .dump(),
                                  signUp.json["access_token"]);
    ASSERT_EQ(pushed.status, 200) << pushed.body;
  }
  {
    DevserverProcess second({}, work / "data");
    EXPECT_EQ(second.key(), key) << "the publishable key belongs to the data directory";
    // Uses the refresh token of the first server instead of signing in again, since a new sign-in
    // would only prove that the account was kept, not the session.
    HttpReply refreshed = second.call("POST", "/auth/v1/token?grant_type=refresh_token",
                                      json{{"refresh_token", refreshToken}}.dump());
    ASSERT_EQ(refreshed.status, 200) << "a session survives a restart: " << refreshed.body;
    HttpReply pulled = second.call("POST", "/rest/v1/rpc/get_changes_since",
                                   json{{"p_user_id", refreshed.json["user"]["id"]},
                                        {"p_since_timestamp", "1970-01-01T00:00:00Z"}}
                                       .dump(),
                                   refreshed.json["access_token"]);
    ASSERT_EQ(pulled.status, 200) << pulled.body;
    ASSERT_EQ(pulled.json["projects"].size(), 1u);
    EXPECT_EQ(pulled.json["projects"][0]["name"], "Kept");
  }
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
}

TEST(DevserverLifetimeTest, PostgresStopsWhenTheServerIsKilled) {
  DevserverProcess server;
  // The id has to be read while the server is running, because PostgreSQL removes the file when it
  // stops.
  pid_t postgres = server.postgresPid();
  ASSERT_GT(postgres, 0);
  ASSERT_FALSE(processGone(postgres));
  // SIGKILL cannot be caught, so the server gets no chance to stop PostgreSQL, which has to end
  // all the same. The loop below gives it 600 rounds of 50 ms, about 30 seconds.
  server.killHard();
  // Waiting for another process to exit: poll, bounded by the test's time limit.
  for (int i = 0; i < 600 && !processGone(postgres); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(processGone(postgres)) << "PostgreSQL outlived a killed devserver";
}

}  // namespace
}  // namespace penlore::backend
