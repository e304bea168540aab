// The llm-proxy function's answer comes from a server: any JSON must be read without failing, a
// success only when the answer says `success: true`, and a failure always with a text to show.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/llm_proxy_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using penlore::services::readLlmProxyAnswer;
  const auto body = nlohmann::json::parse(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
  if (body.is_discarded()) return 0;
  const auto answer = readLlmProxyAnswer(body);
  if (answer.ok()) {
    if (!body.is_object() || body["success"] != true) std::abort();
  } else if (answer.errorMessage().empty()) {
    std::abort();
  }
  return 0;
}
