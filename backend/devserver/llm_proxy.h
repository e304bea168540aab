#pragma once
// The `llm-proxy` function of the development backend: the writing assistant's chat request
// ({messages, temperature, maxTokens, model?}) checked and forwarded to an OpenAI-compatible
// chat-completions endpoint (the upstream, given as a base address like "http://host/v1"), and
// the model's answer handed back as {success, content, usage} or {success: false, error}. The
// caller's session is checked by the server before a request gets here. The model is the
// proxy's setting, never the caller's; the request size and maxTokens are capped.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "backend/devserver/http_exchange.h"
#include "common/result.h"

typedef struct _SoupSession SoupSession;

namespace penlore::backend {

struct LlmProxySettings {
  std::string upstream;  // --llm-upstream or PENLORE_LLM_UPSTREAM; empty: the function answers 503
  std::string apiKey;    // PENLORE_LLM_API_KEY, sent as the upstream's bearer token when set
  std::string model = "penlore-devserver";  // PENLORE_LLM_MODEL
  std::size_t maxRequestBytes = 256 * 1024;
  int maxTokens = 4000;
  int timeoutSeconds = 120;

  // The settings from the environment (PENLORE_LLM_UPSTREAM, PENLORE_LLM_API_KEY, PENLORE_LLM_MODEL).
  static LlmProxySettings fromEnvironment();
};

// The upstream's chat-completions body for a caller's request; an error response (400, 413) when
// the request cannot be forwarded.
struct UpstreamRequest {
  std::optional<nlohmann::json> body;
  std::optional<HttpResponse> refusal;
};
UpstreamRequest upstreamRequestFor(const std::string& requestBody, const LlmProxySettings& settings);

// The function's answer to what the upstream sent back (`status` 0: no answer came, `body` then
// holds the transport's error).
HttpResponse proxyAnswer(int status, const std::string& body);

// A failure in the function's response shape.
HttpResponse proxyFailure(int status, const std::string& error);

class LlmProxy {
 public:
  explicit LlmProxy(LlmProxySettings settings);
  ~LlmProxy();
  LlmProxy(const LlmProxy&) = delete;
  LlmProxy& operator=(const LlmProxy&) = delete;

  const LlmProxySettings& settings() const { return settings_; }
  // Answers the request once the upstream has (on the thread-default main context).
  void handle(const HttpRequest& request, std::function<void(HttpResponse)> reply);

 private:
  LlmProxySettings settings_;
  SoupSession* session_ = nullptr;
};

}  // namespace penlore::backend
