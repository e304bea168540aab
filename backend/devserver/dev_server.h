#pragma once
// The development backend's HTTP front: checks the publishable key, resolves the caller from
// the bearer token, and hands /auth/v1/ and /rest/v1/ requests to their services. It serves on
// 127.0.0.1 only, refuses bodies over the size limit (413) and, for tests of the client's
// retries, can fail a share of /rest requests and delay every answer.

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "backend/devserver/auth_service.h"
#include "backend/devserver/feedback_services.h"
#include "backend/devserver/email_outbox.h"
#include "backend/devserver/http_exchange.h"
#include "backend/devserver/jwt.h"
#include "backend/devserver/llm_proxy.h"
#include "backend/devserver/rest_service.h"
#include "backend/devserver/server_settings.h"
#include "common/result.h"

typedef struct _SoupServer SoupServer;

namespace penlore::backend {

class Database;

class DevServer {
 public:
  DevServer(Database& db, ServerSettings settings);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Listens on 127.0.0.1 (port 0 picks a free one); returns the port.
  common::Result<int> listen(int port);
  void close();

  // Answers one request (without the configured delay).
  HttpResponse route(const HttpRequest& request);

  const ServerSettings& settings() const { return settings_; }
  // The feedback form's stand-in services; null when they could not be set up.
  FeedbackServices* feedback() { return feedback_.get(); }
  // Requests answered once something else has answered (the `llm-proxy` function's upstream).
  bool answersLater(const HttpRequest& request) const;
  void routeLater(const HttpRequest& request, std::function<void(HttpResponse)> reply);
  // Where the `llm-proxy` function sends its requests (PENLORE_LLM_UPSTREAM unless set here).
  void setLlmUpstream(const std::string& upstream);
  std::string baseUrl() const { return baseUrl_; }

 private:
  HttpResponse routeRest(const HttpRequest& request, const std::string& route);
  std::optional<HttpResponse> refuseKey(const HttpRequest& request) const;

  Database& db_;
  ServerSettings settings_;
  JwtSigner signer_;
  std::unique_ptr<AuthService> auth_;
  EmailOutbox outbox_;
  RestService rest_;
  std::unique_ptr<FeedbackServices> feedback_;
  std::mt19937_64 random_;
  std::unique_ptr<LlmProxy> llm_;
  SoupServer* server_ = nullptr;
  std::string baseUrl_;
};

}  // namespace penlore::backend
