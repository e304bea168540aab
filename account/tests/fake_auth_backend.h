/*
 * Answers account requests from in-memory maps. send() records the request, applies the switches,
 * then lets answer() match the URL path and build the reply, which reaches the caller through the
 * scheduler. Sign-up and sign-in end in session(), which stores a new access token in `tokens`;
 * later user requests find their account through bearer(), by way of the account id. Tests fill
 * `accounts` and set the switches directly, run the scheduler, then inspect the recorded requests
 * and profile updates.
 */
#pragma once
// A small in-memory stand-in for the backend's authentication service (and the `profiles`
// update) behind common::HttpTransport, so the account code runs through the real
// BackendClient on the manual clock. Answers are posted on the scheduler like the real client's.
// Switches: `offline` (no answer can be had: network failure), `silent` (requests never get an
// answer, so time limits run out), `rejectTokens` (every token is refused as expired).

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "common/http.h"
#include "common/scheduler.h"

namespace penlore::account::testing {

class FakeAuthBackend : public common::HttpTransport {
 public:
  explicit FakeAuthBackend(common::Scheduler& scheduler) : scheduler_(scheduler) {}

  void send(common::HttpRequest request, common::Completion<common::HttpResponse> done) override {
    // Recorded before the switches are looked at, so offline and silent requests still show up in
    // paths() and count().
    requests.push_back(request);
    // Wins over `offline` when both are set; `done` is dropped without being called.
    if (silent) return;
    if (offline) {
      scheduler_.post([done] { done(common::Error{"Could not connect", common::kHttpNetworkCode}); });
      return;
    }
    // Account and token changes happen here, inside send(); only the completion waits for the
    // scheduler. Flipping a switch afterwards does not alter a reply already posted.
    auto response = answer(request);
    scheduler_.post([done, response] { done(response); });
  }

  struct Account {
    std::string id, email, password, name, createdAt = "2026-01-02T03:04:05Z";
  };

  // Paths of the requests so far (without the address), e.g. "PUT /auth/v1/user".
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(r.method + " " + r.url.substr(r.url.find("/", 8)));
    return out;
  }
  std::size_t count(const std::string& methodAndPathPrefix) const {
    std::size_t n = 0;
    for (const auto& p : paths()) n += p.rfind(methodAndPathPrefix, 0) == 0;
    return n;
  }

  // Each key must equal its account's `email`, so a test that adds an account writes the address
  // twice.
  std::map<std::string, Account> accounts;  // by e-mail
  std::map<std::string, std::string> tokens;  // access token -> account id
  std::vector<common::HttpRequest> requests;
  std::vector<nlohmann::json> profileUpdates;
  bool offline = false;
  bool silent = false;
  bool rejectTokens = false;
  int profileStatus = 204;  // answer of the `profiles` update

 private:
  static common::HttpResponse json(int status, const nlohmann::json& body) {
    return common::HttpResponse{status, {}, body.dump()};
  }
  static common::HttpResponse error(int status, const std::string& code, const std::string& msg) {
    return json(status, {{"code", status}, {"error_code", code}, {"msg", msg}});
  }
  nlohmann::json userJson(const Account& a) const {
    nlohmann::json metadata = nlohmann::json::object();
    if (!a.name.empty()) metadata["name"] = a.name;
    return {{"id", a.id}, {"email", a.email}, {"created_at", a.createdAt}, {"user_metadata", metadata}};
  }
  nlohmann::json session(const Account& a) {
    // One increment serves both tokens: the first session gets "access-1" and "refresh-1".
    const std::string access = "access-" + std::to_string(++serial_);
    tokens[access] = a.id;
    return {{"access_token", access}, {"token_type", "bearer"}, {"expires_in", 3600},
            {"refresh_token", "refresh-" + std::to_string(serial_)}, {"user", userJson(a)}};
  }
  Account* bearer(const common::HttpRequest& r) {
    for (const auto& [k, v] : r.headers) {
      if (k != "Authorization") continue;
      // Drops the seven characters of "Bearer " without checking them.
      auto found = tokens.find(v.substr(7));
      if (found == tokens.end() || rejectTokens) return nullptr;
      // Tokens lead to an id rather than an address, so they keep working after an e-mail change.
      for (auto& [email, account] : accounts) {
        if (account.id == found->second) return &account;
      }
      return nullptr;
    }
    return nullptr;
  }

  common::HttpResponse answer(const common::HttpRequest& r) {
    const std::string path = r.url.substr(r.url.find("/", 8));
    nlohmann::json body = r.body.empty() ? nlohmann::json::object() : nlohmann::json::parse(r.body);
    if (path == "/auth/v1/health") return json(200, {{"name", "GoTrue"}});
    if (path.rfind("/auth/v1/signup", 0) == 0) {
      const std::string email = body.value("email", "");
      if (accounts.count(email)) return error(422, "user_already_exists", "User already registered");
      if (body.value("password", "").size() < 6) return error(422, "weak_password", "Password should be at least 6 characters.");
      // Twelve digits fill the last group of the id: the first account ends in 100000000000, the
      // next in 100000000001. The body must carry a `data` object, because value() throws on other
      // types.
      Account a{"00000000-0000-4000-8000-" + std::to_string(100000000000 + accounts.size()), email,
                body.value("password", ""), body["data"].value("name", "")};
      accounts[email] = a;
      return json(200, session(a));
    }
    if (path == "/auth/v1/token?grant_type=password") {
      auto found = accounts.find(body.value("email", ""));
      if (found == accounts.end() || found->second.password != body.value("password", "")) {
        return error(400, "invalid_credentials", "Invalid login credentials");
      }
      return json(200, session(found->second));
    }
    if (path == "/auth/v1/token?grant_type=refresh_token") {
      if (rejectTokens) return error(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
      // The refresh token in the body is not read: the first account in e-mail order that has an
      // access token gets the new session. session() adds to `tokens` during this loop, but the
      // return ends it at once.
      for (auto& [email, account] : accounts) {
        for (const auto& [token, id] : tokens) {
          if (id == account.id) return json(200, session(account));
        }
      }
      return error(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    }
    if (path == "/auth/v1/user") {
      Account* a = bearer(r);
      if (!a) return error(403, "bad_jwt", "invalid JWT: token is expired");
      if (r.method == "PUT") {
        if (body.contains("email")) {
          const std::string email = body["email"];
          if (accounts.count(email) && email != a->email) return error(422, "email_exists", "A user with this email address has already been registered");
          // `a` points into the map, so the account is copied before its entry is erased, and `a`
          // is set to the new entry for the password and name changes below.
          Account moved = *a;
          accounts.erase(moved.email);
          moved.email = email;
          accounts[email] = moved;
          a = &accounts[email];
        }
        if (body.contains("password")) a->password = body["password"];
        if (body.contains("data") && body["data"].contains("name")) a->name = body["data"]["name"];
      }
      return json(200, userJson(*a));
    }
    if (path.rfind("/auth/v1/logout", 0) == 0) return common::HttpResponse{204, {}, ""};
    if (path.rfind("/rest/v1/profiles", 0) == 0) {
      // Kept before the status is chosen, so a refused update is recorded too.
      profileUpdates.push_back(body);
      if (profileStatus >= 300) return json(profileStatus, {{"message", "profiles unavailable"}});
      return common::HttpResponse{204, {}, ""};
    }
    return json(404, {{"message", "no Route matched with those values"}});
  }

  common::Scheduler& scheduler_;
  int serial_ = 0;
};

}  // namespace penlore::account::testing
