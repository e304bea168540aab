// The llm-proxy reads two outside texts: the caller's request and the upstream's answer. Any
// request is either refused in the function's failure shape or forwarded with the proxy's model,
// known roles only and maxTokens within the cap; any answer becomes the function's response
// shape ({success, content, usage} or {success: false, error}).
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "backend/devserver/llm_proxy.h"

namespace {

void checkResponseShape(const penlore::backend::HttpResponse& response) {
  const auto body = nlohmann::json::parse(response.body, nullptr, false);
  if (!body.is_object() || !body.contains("success") || !body["success"].is_boolean()) std::abort();
  if (body["success"] ? !body["content"].is_string() : !body["error"].is_string()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace penlore::backend;
  static const LlmProxySettings settings = [] {
    LlmProxySettings s;
    s.model = "fuzz-model";
    s.maxRequestBytes = 4096;
    s.maxTokens = 100;
    return s;
  }();
  const std::string input(reinterpret_cast<const char*>(data), size);

  UpstreamRequest request = upstreamRequestFor(input, settings);
  if (request.body.has_value() == request.refusal.has_value()) std::abort();
  if (request.refusal) {
    if (request.refusal->status != 400 && request.refusal->status != 413) std::abort();
    checkResponseShape(*request.refusal);
  } else {
    const auto& body = *request.body;
    if (body["model"] != settings.model || body["stream"] != false) std::abort();
    const auto tokens = body["max_tokens"].get<long long>();
    if (tokens < 1 || tokens > settings.maxTokens) std::abort();
    for (const auto& message : body["messages"]) {
      const auto role = message["role"].get<std::string>();
      if (role != "system" && role != "user" && role != "assistant") std::abort();
    }
    (void)body.dump();
  }

  for (int status : {0, 200, 500}) checkResponseShape(proxyAnswer(status, input));
  return 0;
}
