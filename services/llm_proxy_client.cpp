#include "services/llm_proxy_client.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "common/log.h"
#include "services/llm_proxy_answer.h"
#include "sync/backend_client.h"
#include "sync/connection_health.h"

namespace penlore::services {

namespace {

using Json = nlohmann::json;

}  // namespace

LlmProxyClient::LlmProxyClient(sync::BackendClient& client, sync::ConnectionHealth* health,
                               common::Millis timeoutMs)
    : client_(client), health_(health), timeoutMs_(timeoutMs) {}

void LlmProxyClient::callModel(const std::vector<ChatMessage>& messages, const ModelOptions& options,
                               common::Completion<ModelAnswer> done) {
  if (!client_.configured()) return done(common::Error{sync::kNotConfiguredError});
  if (!client_.session()) return done(common::Error{kNotAuthenticated});

  Json request = {{"temperature", options.temperature}, {"maxTokens", options.maxTokens}};
  Json list = Json::array();
  for (const auto& message : messages) list.push_back(Json{{"role", message.role}, {"content", message.content}});
  request["messages"] = std::move(list);
  if (options.model) request["model"] = *options.model;

  auto finish = [done = std::move(done)](common::Result<Json> result) {
    if (!result.ok()) {
      const common::Error& error = result.error();
      const bool statusError = !error.code.empty() && std::all_of(error.code.begin(), error.code.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
      if (statusError) {
        common::logError("[LLMProxy] Edge function error: " + error.message);
      } else {
        common::logError("[LLMProxy] Exception: " + error.message);
      }
      return done(common::Error{error.message.empty() ? kAiCallFailed : error.message});
    }
    done(readLlmProxyAnswer(result.value()));
  };
  auto call = [this, request](common::Completion<Json> reply) { client_.callLlmProxy(request, std::move(reply)); };
  if (health_) {
    health_->withTimeout<Json>(std::move(call), timeoutMs_, "llm-proxy", std::move(finish));
  } else {
    call(std::move(finish));
  }
}

}  // namespace penlore::services
