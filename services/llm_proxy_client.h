#pragma once
// The model call of the writing assistant: the backend function `llm-proxy`, called with the
// signed-in user's session and the chat messages, answering the model's text in one piece. Every
// failure becomes one text (the backend's own, or the fixed ones below), and the call runs under
// the connection's time limit.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/async.h"
#include "common/scheduler.h"

namespace penlore::sync {
class BackendClient;
class ConnectionHealth;
}  // namespace penlore::sync

namespace penlore::services {

inline constexpr const char* kNotAuthenticated = "Not authenticated";
inline constexpr const char* kAiRequestFailed = "AI request failed";
inline constexpr const char* kNoAiResponse = "No response from AI service";
inline constexpr const char* kAiCallFailed = "Failed to call AI service";
// The HTTP client's own limit: past it the call counts as failed.
inline constexpr common::Millis kModelCallTimeoutMs = 30000;

struct ChatMessage {
  std::string role;  // "system" or "user"
  std::string content;
};

struct ModelOptions {
  double temperature = 0.7;
  int maxTokens = 2000;
  std::optional<std::string> model;  // none: the server chooses
};

struct ModelUsage {
  std::int64_t promptTokens = 0;
  std::int64_t completionTokens = 0;
  std::int64_t totalTokens = 0;
};

struct ModelAnswer {
  std::string content;
  std::optional<ModelUsage> usage;
};

class LlmProxyClient {
 public:
  // `health` is optional: without it the call has no time limit of its own.
  LlmProxyClient(sync::BackendClient& client, sync::ConnectionHealth* health,
                 common::Millis timeoutMs = kModelCallTimeoutMs);

  void callModel(const std::vector<ChatMessage>& messages, const ModelOptions& options,
                 common::Completion<ModelAnswer> done);

 private:
  sync::BackendClient& client_;
  sync::ConnectionHealth* health_;
  common::Millis timeoutMs_;
};

}  // namespace penlore::services
