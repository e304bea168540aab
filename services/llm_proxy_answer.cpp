#include "services/llm_proxy_answer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace penlore::services {

namespace {

using Json = nlohmann::json;

std::int64_t tokenCount(const Json& usage, const char* name) {
  auto field = usage.find(name);
  if (field == usage.end() || !field->is_number_integer()) return 0;
  return field->get<std::int64_t>();
}

}  // namespace

common::Result<ModelAnswer> readLlmProxyAnswer(const Json& body) {
  if (body.is_null() || (body.is_object() && body.empty())) return common::Error{kNoAiResponse};
  if (!body.is_object()) return common::Error{kAiRequestFailed};
  auto success = body.find("success");
  if (success == body.end() || !success->is_boolean() || !success->get<bool>()) {
    auto error = body.find("error");
    if (error != body.end() && error->is_string() && !error->get<std::string>().empty())
      return common::Error{error->get<std::string>()};
    return common::Error{kAiRequestFailed};
  }
  ModelAnswer answer;
  if (auto content = body.find("content"); content != body.end() && content->is_string())
    answer.content = content->get<std::string>();
  if (auto usage = body.find("usage"); usage != body.end() && usage->is_object()) {
    answer.usage = ModelUsage{tokenCount(*usage, "promptTokens"), tokenCount(*usage, "completionTokens"),
                              tokenCount(*usage, "totalTokens")};
  }
  return answer;
}

}  // namespace penlore::services
