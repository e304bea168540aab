/*
 * Answers the sign-up, sign-in, account and sign-out requests of a development server by turning
 * each into SQL on the auth tables and a JSON reply. handle() picks the method by route. Sign-up,
 * the password grant and a redeemed e-mail link meet in newSession(), which inserts a session and
 * passes on to issueTokens(); the refresh grant goes straight there with the session it already
 * has. Reading, updating and signing out first pass authenticate(), which checks the token and
 * then the database. Refusals travel as finished HttpResponse objects. Links are made and redeemed
 * only after setOutbox() has supplied an outbox.
 */
#include "backend/devserver/auth_service.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <cctype>

#include "backend/devserver/database.h"
#include "backend/devserver/email_outbox.h"
#include "backend/devserver/jwt.h"
#include "backend/devserver/server_settings.h"
#include "common/json.h"
#include "common/log.h"

namespace penlore::backend {

using nlohmann::json;

namespace {

// The weak_password message in checkPassword() spells this number out as text, so the two have to
// change together.
constexpr std::size_t kMinPasswordLength = 6;
// Counted in bytes of UTF-8: 72 ASCII letters pass, while 40 letters of two bytes each make 80 and
// are refused.
constexpr std::size_t kMaxPasswordBytes = 72;  // bcrypt ignores anything longer

// The status goes out twice, as the HTTP status and as "code" in the body, so both come from one
// argument.
HttpResponse authError(int status, const std::string& errorCode, const std::string& message) {
  return HttpResponse::json(status, json{{"code", status}, {"error_code", errorCode}, {"msg", message}});
}

// The fallback for a failed statement. An SQLSTATE that has a meaning for the client, such as
// 23505 in updateUser(), must be handled before calling this, or it becomes a 500.
HttpResponse serverError(const SqlError& error) {
  common::logError("[Devserver] Auth database error: " + error.message);
  return authError(500, "unexpected_failure", "Database error: " + error.message);
}

// Refresh tokens are digested here both when they are stored and when they are presented. A change
// to the result, even to the case of the hex digits, would leave the stored token_hash values
// unmatched.
std::string sha256Hex(const std::string& text) {
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, text.data(),
                                                static_cast<gssize>(text.size()));
  // GLib allocated the digest, so it is copied and then released with g_free().
  std::string hex(digest);
  g_free(digest);
  return hex;
}

// Parses a request body that must be one JSON object.
bool parseBody(const HttpRequest& request, json& body, HttpResponse& refusal) {
  // An empty body counts as an empty object, so the caller's own check for a missing field gives
  // the answer instead of a syntax error.
  if (request.body.empty()) {
    body = json::object();
    return true;
  }
  auto parsed = common::parseJson(request.body, 64);
  if (!parsed) {
    refusal = authError(400, "bad_json", "Could not parse request body as JSON: " + parsed.errorMessage());
    return false;
  }
  // Valid JSON such as [1] or "x" still stops here, because the callers look fields up by key.
  if (!parsed->is_object()) {
    refusal = authError(400, "bad_json", "Request body must be a JSON object");
    return false;
  }
  body = std::move(*parsed);
  return true;
}

// A missing field and one of another type both give nullopt, so {"email": 5} is treated like a
// body without an email. updateUser() has to tell them apart and therefore does its own lookup.
std::optional<std::string> stringField(const json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string lowerCase(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Returns the refusal to send, or nullopt when the password is acceptable. signUp() and
// updateUser() share it, so one set of limits applies wherever a password is set.
std::optional<HttpResponse> checkPassword(const std::string& password) {
  // Built by hand because this reply carries an extra weak_password object with the reasons, for
  // which authError() has no parameter.
  if (password.size() < kMinPasswordLength)
    return HttpResponse::json(422, json{{"code", 422},
                                        {"error_code", "weak_password"},
                                        {"msg", "Password should be at least 6 characters."},
                                        {"weak_password", {{"reasons", json::array({"length"})}}}});
  // libpq takes text parameters as NUL-terminated strings, so anything behind such a byte would be
  // lost before hashing.
  if (password.find('\0') != std::string::npos)
    return authError(422, "validation_failed", "Password must not contain NUL characters");
  if (password.size() > kMaxPasswordBytes)
    return authError(422, "validation_failed", "Password cannot be longer than 72 characters");
  return std::nullopt;
}

// The database builds the whole user object: getUser() and updateUser() pass the text on unparsed,
// while issueTokens() parses it to fill the claims. $1 is the user id; an unknown id yields no
// row, so scalar() is nullopt. The single identity is not stored separately but derived from the
// user row and reuses its id.
const char* kUserJsonSql = R"SQL(
select jsonb_build_object(
  'id', u.id, 'aud', u.aud, 'role', u.role, 'email', u.email,
  'email_confirmed_at', u.email_confirmed_at, 'phone', '', 'confirmed_at', u.email_confirmed_at,
  'last_sign_in_at', u.last_sign_in_at,
  'app_metadata', u.raw_app_meta_data, 'user_metadata', u.raw_user_meta_data,
  'identities', jsonb_build_array(jsonb_build_object(
     'identity_id', u.id, 'id', u.id, 'user_id', u.id, 'provider', 'email', 'email', u.email,
     'identity_data', jsonb_build_object('email', u.email, 'email_verified', true,
                                         'phone_verified', false, 'sub', u.id),
     'last_sign_in_at', u.last_sign_in_at, 'created_at', u.created_at, 'updated_at', u.updated_at)),
  'created_at', u.created_at, 'updated_at', u.updated_at, 'is_anonymous', false)::text
from auth.users u where u.id = $1::uuid
)SQL";

}  // namespace

bool isValidEmail(const std::string& email) {
  if (email.size() < 3 || email.size() > 255) return false;
  auto at = email.find('@');
  // Refuses a missing "@", one at either end and a second one: "ann", "@x.org", "ann@" and "a@b@c"
  // all fail here.
  if (at == std::string::npos || at == 0 || at + 1 >= email.size() ||
      email.find('@', at + 1) != std::string::npos)
    return false;
  static const std::string kLocalExtra = ".!#$%&'*+/=?^_`{|}~-";
  for (std::size_t i = 0; i < at; ++i) {
    unsigned char c = static_cast<unsigned char>(email[i]);
    if (!std::isalnum(c) && kLocalExtra.find(static_cast<char>(c)) == std::string::npos) return false;
  }
  std::string domain = email.substr(at + 1);
  std::size_t start = 0;
  // Takes one label per turn. In "b.co" the first turn finds the dot at 1 and takes "b"; start
  // becomes 2, no further dot is found and "co" is the last label. The comparison is <= so that a
  // trailing dot, as in "b.", gets one more turn, whose empty label is refused.
  while (start <= domain.size()) {
    std::size_t end = domain.find('.', start);
    std::string label = domain.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A label has 1 to 63 characters and hyphens only inside it: "my-site" passes, "-site" and
    // "site-" do not.
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (unsigned char c : label)
      if (!std::isalnum(c) && c != '-') return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

// What authenticate() learned about the caller. It is filled only when that method returns true;
// by then both ids have been matched against the database.
struct AuthService::Authenticated {
  std::string userId;
  std::string sessionId;
  json claims;
};

// The database and the signer are kept as references and must outlive the service. Token times
// come from the clock passed in, not from the system directly.
AuthService::AuthService(Database& db, const JwtSigner& signer, int tokenTtlSeconds,
                         std::string issuer, Clock clock)
    : db_(db), signer_(signer), tokenTtlSeconds_(tokenTtlSeconds), issuer_(std::move(issuer)),
      clock_(std::move(clock)) {}

// Routes are compared whole, so "user/" is not "user" and ends in 404. A known route called with
// another method gets 405, except "settings", which falls through to the 404 at the end.
HttpResponse AuthService::handle(const HttpRequest& request, const std::string& route) {
  const std::string& method = request.method;
  if (route == "health") {
    if (method != "GET") return authError(405, "method_not_allowed", "Method not allowed");
    return HttpResponse::json(200, json{{"version", "penlore-devserver"},
                                        {"name", "GoTrue"},
                                        {"description", "GoTrue is a user registration and authentication API"}});
  }
  // mailer_autoconfirm has to agree with signUp(), which sets email_confirmed_at to now() on
  // insertion.
  if (route == "settings" && method == "GET")
    return HttpResponse::json(200, json{{"external", {{"email", true}, {"phone", false}}},
                                        {"disable_signup", false},
                                        {"mailer_autoconfirm", true},
                                        {"phone_autoconfirm", false}});
  if (route == "signup") {
    if (method != "POST") return authError(405, "method_not_allowed", "Method not allowed");
    return signUp(request);
  }
  if (route == "token") {
    if (method != "POST") return authError(405, "method_not_allowed", "Method not allowed");
    return token(request);
  }
  if (route == "user") {
    if (method == "GET") return getUser(request);
    if (method == "PUT") return updateUser(request);
    return authError(405, "method_not_allowed", "Method not allowed");
  }
  if (route == "logout") {
    if (method != "POST") return authError(405, "method_not_allowed", "Method not allowed");
    return logout(request);
  }
  // verify() uses outbox_ without a test of its own, so this condition is what keeps it from
  // running on a null pointer.
  if (outbox_ && route == "recover") {
    if (method != "POST") return authError(405, "method_not_allowed", "Method not allowed");
    return recover(request);
  }
  if (outbox_ && route == "verify") {
    if (method != "GET") return authError(405, "method_not_allowed", "Method not allowed");
    return verify(request);
  }
  return authError(404, "not_found", "Not found");
}

// Creates a user who is confirmed and signed in at once, so the reply is the same session object
// that a password grant returns. The body is checked completely before the database is touched.
HttpResponse AuthService::signUp(const HttpRequest& request) {
  json body;
  HttpResponse refusal;
  if (!parseBody(request, body, refusal)) return refusal;
  auto email = stringField(body, "email");
  auto password = stringField(body, "password");
  if (!email || email->empty())
    return authError(422, "validation_failed", "To signup, please provide your email");
  std::string address = lowerCase(*email);
  if (!isValidEmail(address))
    return authError(400, "validation_failed", "Unable to validate email address: invalid format");
  if (!password || password->empty())
    return authError(422, "validation_failed", "Signup requires a valid password");
  if (auto weak = checkPassword(*password)) return *weak;
  json metadata = json::object();
  // An absent field and an explicit null both leave the empty object. Other types are refused
  // because updateUser() later merges keys into the stored value, which needs an object.
  if (auto it = body.find("data"); it != body.end() && !it->is_null()) {
    if (!it->is_object()) return authError(400, "validation_failed", "User metadata must be an object");
    metadata = *it;
  }

  // One statement both tests and inserts, so of two simultaneous sign-ups for one address only one
  // gets a row back. The bcrypt hash is made in the database, with a new salt per user and cost
  // 10.
  auto inserted = db_.run(
      "insert into auth.users (email, encrypted_password, email_confirmed_at, last_sign_in_at, "
      "raw_user_meta_data) values ($1, extensions.crypt($2, extensions.gen_salt('bf', 10)), now(), "
      "now(), $3::jsonb) on conflict (email) do nothing returning id::text",
      {address, *password, common::dumpJson(metadata)});
  if (!inserted) return serverError(inserted.error);
  auto userId = inserted.rows.scalar();
  // Success without a row means that "on conflict do nothing" skipped the insert: the address is
  // taken.
  if (!userId) return authError(422, "user_already_exists", "User already registered");
  common::logInfo("[Devserver] Signed up " + *userId);
  // The new user does not depend on this link, as the address is already confirmed.
  sendLink(address, *userId, "signup", request.queryValue("redirect_to"));
  return newSession(*userId);
}

// The grant type is read from the query string, the credentials from the JSON body. A missing
// grant_type becomes an empty string and gets the same refusal as an unknown one.
HttpResponse AuthService::token(const HttpRequest& request) {
  json body;
  HttpResponse refusal;
  if (!parseBody(request, body, refusal)) return refusal;
  auto grant = request.queryValue("grant_type").value_or("");
  if (grant == "password") return passwordGrant(body);
  if (grant == "refresh_token") return refreshGrant(body);
  return authError(400, "validation_failed",
                   "unsupported_grant_type: use grant_type=password or grant_type=refresh_token");
}

// Checks the password inside the database: crypt() with the stored hash as its salt argument reads
// the cost and salt back out of that hash, so it reproduces the hash only for a matching password.
HttpResponse AuthService::passwordGrant(const json& body) {
  auto email = stringField(body, "email");
  auto password = stringField(body, "password");
  if (!email || !password || email->empty() || password->empty())
    return authError(400, "validation_failed", "Missing email or phone");
  // The comparison runs even for an unknown address, so timing does not tell which exist.
  auto found = db_.run(
      "with candidate as (select id, encrypted_password from auth.users where email = $1) "
      "select (select id::text from candidate where encrypted_password = "
      "extensions.crypt($2, encrypted_password)), "
      "(select count(*) from candidate) = 0 and "
      "extensions.crypt($2, '$2a$10$abcdefghijklmnopqrstuu') is not null",
      {lowerCase(*email), *password});
  if (!found) return serverError(found.error);
  // The query returns one row in either case, and its first column is NULL both for an unknown
  // address and for a wrong password. Both therefore end in the same reply.
  auto userId = found.rows.scalar();
  if (!userId) return authError(400, "invalid_credentials", "Invalid login credentials");
  // Written before newSession(), because issueTokens() reads the user row again and shows
  // last_sign_in_at in the reply.
  auto touched = db_.run("update auth.users set last_sign_in_at = now() where id = $1::uuid", {*userId});
  if (!touched) return serverError(touched.error);
  return newSession(*userId);
}

// Trades a refresh token for a new pair of tokens in the same session. The presented token is used
// up by this.
HttpResponse AuthService::refreshGrant(const json& body) {
  auto token = stringField(body, "refresh_token");
  if (!token || token->empty()) return authError(400, "validation_failed", "Refresh Token is required");
  std::string digest = sha256Hex(*token);
  // Test and revocation are one update, so of two requests with the same token only one gets a
  // row. A select followed by an update would let both through.
  auto used = db_.run(
      "update auth.refresh_tokens set revoked = true where token_hash = $1 and not revoked "
      "returning user_id::text, session_id::text",
      {digest});
  if (!used) return serverError(used.error);
  if (used.rows.empty()) {
    // This lookup only chooses the error code: a row that exists but was not updated had been
    // revoked before. If the lookup itself fails, the answer is "not found" as well.
    auto known = db_.run("select 1 from auth.refresh_tokens where token_hash = $1", {digest});
    if (known && !known.rows.empty())
      return authError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    return authError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
  }
  // issueTokens() writes both ids with each token it stores, which is why they are dereferenced
  // without a NULL test.
  const auto& row = used.rows.rows.front();
  return issueTokens(*row[0], *row[1]);
}

// A successful insert returns the new id, so the scalar is there once the error check has passed.
HttpResponse AuthService::newSession(const std::string& userId) {
  auto session = db_.run("insert into auth.sessions (user_id) values ($1::uuid) returning id::text", {userId});
  if (!session) return serverError(session.error);
  return issueTokens(userId, *session.rows.scalar());
}

// The last step of each sign-in and refresh: stores a refresh token, reads the user and signs the
// access token. The session row must exist before the call.
HttpResponse AuthService::issueTokens(const std::string& userId, const std::string& sessionId) {
  auto refresh = randomBytes(32);
  if (!refresh) return authError(500, "unexpected_failure", refresh.errorMessage());
  std::string refreshToken = base64UrlEncode(*refresh);
  // Only the digest is stored. The plain token exists just in the reply, so it cannot be read back
  // from the table later.
  auto stored = db_.run(
      "insert into auth.refresh_tokens (token_hash, user_id, session_id) values ($1, $2::uuid, $3::uuid)",
      {sha256Hex(refreshToken), userId, sessionId});
  if (!stored) return serverError(stored.error);
  auto userText = db_.run(kUserJsonSql, {userId});
  if (!userText) return serverError(userText.error);
  auto userJson = userText.rows.scalar();
  if (!userJson) return authError(403, "user_not_found", "User from sub claim in JWT does not exist");
  auto user = common::parseJson(*userJson);
  if (!user) return authError(500, "unexpected_failure", "Could not read the user");

  // The clock is read once so that all times agree: with now at 1000 and a lifetime of 3600, iat
  // is 1000, exp and expires_at are both 4600 and expires_in is 3600.
  std::int64_t now = clock_();
  std::int64_t expiresAt = now + tokenTtlSeconds_;
  // authenticate() looks for sub and session_id, so both have to stay strings. E-mail and metadata
  // are copies from the moment of signing; a change made by updateUser() reaches the claims with
  // the next token.
  json claims = {{"aud", "authenticated"},
                 {"exp", expiresAt},
                 {"iat", now},
                 {"iss", issuer_},
                 {"sub", userId},
                 {"email", (*user)["email"]},
                 {"phone", ""},
                 {"app_metadata", (*user)["app_metadata"]},
                 {"user_metadata", (*user)["user_metadata"]},
                 {"role", "authenticated"},
                 {"aal", "aal1"},
                 {"amr", json::array({{{"method", "password"}, {"timestamp", now}}})},
                 {"session_id", sessionId},
                 {"is_anonymous", false}};
  // verify() reads four of these fields back by name to build its redirect, so renaming one here
  // breaks e-mail links.
  return HttpResponse::json(200, json{{"access_token", signer_.sign(claims)},
                                      {"token_type", "bearer"},
                                      {"expires_in", tokenTtlSeconds_},
                                      {"expires_at", expiresAt},
                                      {"refresh_token", refreshToken},
                                      {"user", *user}});
}

// Returns true with out filled, or false with the finished reply in refusal. The status tells the
// stages apart: 401 for no token, 403 for a token, user or session that is not accepted, 500 for a
// failed query. logout() relies on this split.
bool AuthService::authenticate(const HttpRequest& request, Authenticated& out, HttpResponse& refusal) {
  auto token = request.bearerToken();
  if (!token) {
    refusal = authError(401, "no_authorization", "This endpoint requires a valid Bearer token");
    return false;
  }
  auto claims = signer_.verify(*token, clock_());
  if (!claims) {
    if (claims.error().code == "expired")
      refusal = authError(403, "bad_jwt", "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired");
    else
      refusal = authError(403, "bad_jwt", "invalid JWT: unable to parse or verify signature, " + claims.errorMessage());
    return false;
  }
  // Also guards the get<std::string>() calls below, which throw when a claim has another type.
  auto sub = claims->find("sub");
  auto session = claims->find("session_id");
  if (sub == claims->end() || !sub->is_string() || session == claims->end() || !session->is_string()) {
    refusal = authError(403, "bad_jwt", "invalid JWT: token has no subject or session");
    return false;
  }
  // The ids are compared as text on purpose: a claim that is not a UUID then matches nothing and
  // gives a 403, where a cast to uuid would make the statement fail and give a 500.
  auto exists = db_.run(
      "select exists (select 1 from auth.sessions s where s.id::text = $2 and s.user_id::text = $1), "
      "exists (select 1 from auth.users u where u.id::text = $1)",
      {sub->get<std::string>(), session->get<std::string>()});
  if (!exists) {
    refusal = serverError(exists.error);
    return false;
  }
  // The select yields exactly one row whatever exists, with booleans as "t" or "f". The user is
  // tested first, so user_not_found is the answer when both are gone.
  if (exists.rows.rows.front()[1] != SqlValue("t")) {
    refusal = authError(403, "user_not_found", "User from sub claim in JWT does not exist");
    return false;
  }
  if (exists.rows.rows.front()[0] != SqlValue("t")) {
    refusal = authError(403, "session_not_found", "Session from session_id claim in JWT does not exist");
    return false;
  }
  // sub and session are iterators into the claims, so the strings are copied out before the claims
  // are moved away.
  out.userId = sub->get<std::string>();
  out.sessionId = session->get<std::string>();
  out.claims = std::move(*claims);
  return true;
}

HttpResponse AuthService::getUser(const HttpRequest& request) {
  Authenticated caller;
  HttpResponse refusal;
  if (!authenticate(request, caller, refusal)) return refusal;
  auto userText = db_.run(kUserJsonSql, {caller.userId});
  if (!userText) return serverError(userText.error);
  // The text from the database is already JSON and becomes the body as it is; status and content
  // type keep their defaults.
  HttpResponse response;
  response.body = *userText.rows.scalar();
  return response;
}

// Checks all fields of the body first and writes afterwards in one transaction, so a refusal of
// one field leaves the others unchanged too. A field that is absent or null is not touched.
HttpResponse AuthService::updateUser(const HttpRequest& request) {
  Authenticated caller;
  HttpResponse refusal;
  if (!authenticate(request, caller, refusal)) return refusal;
  json body;
  if (!parseBody(request, body, refusal)) return refusal;

  std::optional<std::string> email;
  // Looked up by hand rather than with stringField(), because null means "no change" while a
  // number must be refused.
  if (auto it = body.find("email"); it != body.end() && !it->is_null()) {
    if (!it->is_string()) return authError(400, "validation_failed", "Email must be a string");
    email = lowerCase(it->get<std::string>());
    if (!isValidEmail(*email))
      return authError(400, "validation_failed", "Unable to validate email address: invalid format");
  }
  std::optional<std::string> password;
  if (auto it = body.find("password"); it != body.end() && !it->is_null()) {
    if (!it->is_string()) return authError(400, "validation_failed", "Password must be a string");
    password = it->get<std::string>();
    if (auto weak = checkPassword(*password)) return *weak;
  }
  std::optional<std::string> metadata;
  if (auto it = body.find("data"); it != body.end() && !it->is_null()) {
    if (!it->is_object()) return authError(400, "validation_failed", "User metadata must be an object");
    metadata = common::dumpJson(*it);
  }

  // From here on, an early return destroys the transaction and rolls back. If the password turns
  // out to be the old one, a new e-mail address written just before is undone as well.
  Transaction transaction(db_);
  if (!transaction.begun()) return authError(500, "unexpected_failure", "Could not start a transaction");
  if (email) {
    // The user's own row is left out, so sending the current address again is no conflict.
    auto taken = db_.run("select 1 from auth.users where email = $1 and id::text <> $2", {*email, caller.userId});
    if (!taken) return serverError(taken.error);
    if (!taken.rows.empty())
      return authError(422, "email_exists", "A user with this email address has already been registered");
    auto changed = db_.run("update auth.users set email = $1, updated_at = now() where id::text = $2",
                           {*email, caller.userId});
    if (!changed) {
      // 23505 is PostgreSQL's unique violation. Another request can take the address between the
      // select above and this update; the caller then gets the same reply as if the select had
      // found it.
      if (changed.error.sqlState == "23505")
        return authError(422, "email_exists", "A user with this email address has already been registered");
      return serverError(changed.error);
    }
  }
  if (password) {
    // Hashes the new password with the salt of the stored hash; the results are equal only when
    // the password matches the present one.
    auto same = db_.run(
        "select encrypted_password = extensions.crypt($1, encrypted_password) from auth.users where id::text = $2",
        {*password, caller.userId});
    if (!same) return serverError(same.error);
    if (same.rows.scalar() == SqlValue("t"))
      return authError(422, "same_password", "New password should be different from the old password.");
    auto changed = db_.run(
        "update auth.users set encrypted_password = extensions.crypt($1, extensions.gen_salt('bf', 10)), "
        "updated_at = now() where id::text = $2",
        {*password, caller.userId});
    if (!changed) return serverError(changed.error);
  }
  // Stored {"a":1,"b":2} and given {"b":null,"c":3} merge to {"a":1,"b":null,"c":3} and end as
  // {"a":1,"c":3}. coalesce() is needed because jsonb_object_agg() over no rows is NULL, which
  // would otherwise be stored once the last key is removed.
  if (metadata) {
    // Keys given as null are removed, the others replace or join the stored ones.
    auto changed = db_.run(
        "update auth.users set raw_user_meta_data = coalesce((select jsonb_object_agg(key, value) "
        "from jsonb_each(raw_user_meta_data || $1::jsonb) where value <> 'null'::jsonb), '{}'::jsonb), "
        "updated_at = now() where id::text = $2",
        {*metadata, caller.userId});
    if (!changed) return serverError(changed.error);
  }
  auto committed = transaction.commit();
  if (!committed) return serverError(committed.error);
  // Read back after the commit, so the reply shows what was stored, including the merged metadata.
  auto userText = db_.run(kUserJsonSql, {caller.userId});
  if (!userText) return serverError(userText.error);
  HttpResponse response;
  response.body = *userText.rows.scalar();
  return response;
}

HttpResponse AuthService::logout(const HttpRequest& request) {
  Authenticated caller;
  HttpResponse refusal;
  if (!authenticate(request, caller, refusal)) {
    // A session that is already gone is signed out; a token that is not ours is refused.
    auto parsed = request.bearerToken() ? signer_.verify(*request.bearerToken(), clock_())
                                        : common::Result<json>::failure("no token");
    // The token verifies, yet authenticate() answered 403, so the refusal came from its later
    // checks. Other refusals, such as a 401 or a 500, are passed on.
    if (parsed && refusal.status == 403) return HttpResponse::noContent();
    return refusal;
  }
  // "local" ends the caller's session, "others" all of the user's sessions but that one, and
  // "global", the default, all of them.
  std::string scope = request.queryValue("scope").value_or("global");
  SqlOutcome removed;
  if (scope == "local")
    removed = db_.run("delete from auth.sessions where id::text = $1", {caller.sessionId});
  else if (scope == "others")
    removed = db_.run("delete from auth.sessions where user_id::text = $1 and id::text <> $2",
                      {caller.userId, caller.sessionId});
  else if (scope == "global")
    removed = db_.run("delete from auth.sessions where user_id::text = $1", {caller.userId});
  else
    return authError(400, "validation_failed", "Unsupported logout scope: " + scope);
  // Deleting no row is a success too: "others" without another session still answers 204.
  if (!removed) return serverError(removed.error);
  return HttpResponse::noContent();
}

void AuthService::sendLink(const std::string& email, const std::string& userId, const std::string& type,
                           const std::optional<std::string>& redirectTo) {
  if (!outbox_) return;
  // A missing redirect target is kept as an empty string, which verify() later replaces with
  // baseUrl_.
  outbox_->send(baseUrl_, email, EmailLink{userId, type, redirectTo.value_or("")}, clock_());
  common::logInfo("[Devserver] Sent a " + type + " link to " + userId);
}

HttpResponse AuthService::recover(const HttpRequest& request) {
  json body;
  HttpResponse refusal;
  if (!parseBody(request, body, refusal)) return refusal;
  auto email = stringField(body, "email");
  if (!email || email->empty()) return authError(422, "validation_failed", "Password recovery requires an email");
  std::string address = lowerCase(*email);
  auto found = db_.run("select id::text from auth.users where email = $1", {address});
  if (!found) return serverError(found.error);
  auto redirectTo = request.queryValue("redirect_to");
  // The query parameter wins; the field in the body counts only when the query has none.
  if (!redirectTo) redirectTo = stringField(body, "redirect_to");
  if (auto userId = found.rows.scalar()) sendLink(address, *userId, "recovery", redirectTo);
  return HttpResponse::json(200, json::object());
}

HttpResponse AuthService::verify(const HttpRequest& request) {
  // Percent-encodes text for the fragment, where "&" would start a new pair: "Email link" becomes
  // "Email%20link".
  auto escape = [](const std::string& text) {
    gchar* escaped = g_uri_escape_string(text.c_str(), nullptr, false);
    std::string out(escaped);
    g_free(escaped);
    return out;
  };
  // The result goes behind the "#", a part that browsers do not send when they request the target.
  auto redirect = [](const std::string& target, const std::string& fragment) {
    HttpResponse response;
    response.status = 303;
    response.contentType = "text/plain";
    response.headers.emplace_back("Location", target + "#" + fragment);
    return response;
  };
  // Redeeming comes first because the link itself carries the redirect target and the user id.
  auto link = outbox_->redeem(request.queryValue("token").value_or(""));
  std::string target = link ? link->redirectTo : request.queryValue("redirect_to").value_or("");
  if (target.empty()) target = baseUrl_;
  // An unknown token and a link opened with the wrong type end in the same error redirect.
  if (!link || link->type != request.queryValue("type").value_or("")) {
    return redirect(target, "error=access_denied&error_code=otp_expired&error_description=" +
                                escape("Email link is invalid or has expired"));
  }
  // coalesce() keeps the first confirmation time when the address was confirmed before.
  auto confirmed = db_.run(
      "update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()), "
      "last_sign_in_at = now() where id = $1::uuid",
      {link->userId});
  if (!confirmed) return serverError(confirmed.error);
  HttpResponse session = newSession(link->userId);
  // Only a 200 body has the token fields read below; an error reply is returned unchanged.
  if (session.status != 200) return session;
  auto tokens = common::parseJson(session.body);
  if (!tokens) return authError(500, "unexpected_failure", "Could not read the session");
  // The number types must match what issueTokens() wrote. The tokens go in without escaping, since
  // the base64url alphabet and the dots of a JWT are allowed in a fragment.
  return redirect(target, "access_token=" + (*tokens)["access_token"].get<std::string>() +
                              "&expires_at=" + std::to_string((*tokens)["expires_at"].get<std::int64_t>()) +
                              "&expires_in=" + std::to_string((*tokens)["expires_in"].get<int>()) +
                              "&refresh_token=" + (*tokens)["refresh_token"].get<std::string>() +
                              "&token_type=bearer&type=" + link->type);
}

}  // namespace penlore::backend
