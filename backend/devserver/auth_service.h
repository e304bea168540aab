#pragma once
// The authentication endpoints under /auth/v1/, in the hosted service's dialect: sign-up with
// user metadata, password and refresh-token grants, reading and updating the signed-in user,
// sign-out and a health answer. Passwords are stored as bcrypt hashes (pgcrypto), refresh
// tokens as SHA-256 digests; access tokens are HS256 tokens that expire.
//
// Errors have the service's shape {"code": <status>, "error_code": "...", "msg": "..."}.

#include <cstdint>
#include <functional>
#include <string>

#include "backend/devserver/http_exchange.h"

#include <optional>

namespace penlore::backend {

class Database;
class EmailOutbox;
class JwtSigner;

class AuthService {
 public:
  using Clock = std::function<std::int64_t()>;  // seconds since the epoch

  AuthService(Database& db, const JwtSigner& signer, int tokenTtlSeconds, std::string issuer,
              Clock clock);

  // `route` is the path below /auth/v1/ ("signup", "token", "user", ...).
  HttpResponse handle(const HttpRequest& request, const std::string& route);

  // Where sign-up confirmations and recovery links go, and the address the links begin with.
  // Without an outbox no links are made ("verify" and "recover" answer 404).
  void setOutbox(EmailOutbox* outbox, std::string baseUrl) {
    outbox_ = outbox;
    baseUrl_ = std::move(baseUrl);
  }

 private:
  HttpResponse signUp(const HttpRequest& request);
  HttpResponse token(const HttpRequest& request);
  HttpResponse passwordGrant(const nlohmann::json& body);
  HttpResponse refreshGrant(const nlohmann::json& body);
  HttpResponse getUser(const HttpRequest& request);
  HttpResponse updateUser(const HttpRequest& request);
  HttpResponse logout(const HttpRequest& request);
  // POST recover {email}: a recovery link for a known address; the answer never tells.
  HttpResponse recover(const HttpRequest& request);
  // GET verify?token&type&redirect_to: redeems a link once and redirects (303) to its target
  // with the session in the fragment, or with the error there.
  HttpResponse verify(const HttpRequest& request);
  void sendLink(const std::string& email, const std::string& userId, const std::string& type,
                const std::optional<std::string>& redirectTo);

  // A fresh session (access and refresh token) for the user.
  HttpResponse newSession(const std::string& userId);
  HttpResponse issueTokens(const std::string& userId, const std::string& sessionId);

  struct Authenticated;
  // Checks the bearer token and that its session and user still exist.
  bool authenticate(const HttpRequest& request, Authenticated& out, HttpResponse& refusal);

  Database& db_;
  const JwtSigner& signer_;
  int tokenTtlSeconds_;
  std::string issuer_;
  Clock clock_;
  EmailOutbox* outbox_ = nullptr;
  std::string baseUrl_;
};

// The hosted service's rule for e-mail addresses, loosely: local part, "@", domain labels.
bool isValidEmail(const std::string& email);

}  // namespace penlore::backend
